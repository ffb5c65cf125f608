// Names of the switcher's inputs: canvas labels and the source selector's choices.
import { isFiniteNumber } from './numbers';
import type { SourceOption } from './records';

/** One input of the switcher state. */
export interface SwitcherInput {
  id: number;
  shortName?: string | null;
  longName?: string | null;
}

function present(name: string | null | undefined): name is string {
  return typeof name === 'string' && name !== '';
}

/**
 * The short text naming a source on the canvas: the switcher's short name, else "BLACK" for 0, else "IN " and the id.
 */
export function sourceLabel(source: number, inputShortNames: Record<number, string>): string {
  const short = inputShortNames[source];
  if (present(short)) return short;
  return source === 0 ? 'BLACK' : `IN ${source}`;
}

/**
 * The source selector's choices once the switcher's inputs are known: Black first, then every other input by id.
 */
export function buildSourceOptions(inputs: readonly SwitcherInput[]): SourceOption[] {
  const others = inputs
    .filter((input) => input.id !== 0)
    .sort((a, b) => a.id - b.id)
    .map((input) => {
      const name = present(input.longName) ? input.longName : present(input.shortName) ? input.shortName : '';
      return { id: input.id, name: name || `Input ${input.id}` };
    });
  return [{ id: 0, name: 'Black' }, ...others];
}

/** Every input's short name by id, 0 included, for `sourceLabel`. */
export function buildInputShortNames(inputs: readonly SwitcherInput[]): Record<number, string> {
  const names: Record<number, string> = {};
  for (const input of inputs) names[input.id] = input.shortName ?? '';
  return names;
}

/** How the source selector shows an option: "3 · Camera 3". */
export function sourceOptionText(option: SourceOption): string {
  return `${option.id} \u00b7 ${option.name}`;
}

/**
 * The selector's choices for a box showing `source`. A source the switcher does not list (a preset made for another
 * switcher) is kept and offered by its id, named "Input " and the id, so the selector shows what the box holds.
 */
export function sourceOptionsFor(options: readonly SourceOption[], source: number): SourceOption[] {
  if (!isFiniteNumber(source) || options.some((option) => option.id === source)) return [...options];
  const at = options.findIndex((option) => option.id > source);
  const unknown = { id: source, name: `Input ${source}` };
  return at < 0 ? [...options, unknown] : [...options.slice(0, at), unknown, ...options.slice(at)];
}
