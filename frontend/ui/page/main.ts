import { mount } from 'svelte';
import App from './App.svelte';
// The page's style sheet first: the features' sheets come after it in the cascade and refine its rules.
import './page.css';
import '../canvas/canvas.css';
import '../inspector/inspector.css';
import '../presets/presets.css';
import '../show/show.css';

const target = document.getElementById('app');
if (!target) throw new Error('The page has no element with the id "app" to mount into');

export default mount(App, { target });
