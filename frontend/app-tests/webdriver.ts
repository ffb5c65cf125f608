// A WebDriver client over the protocol's HTTP API, as much of it as the application tests use: sessions,
// scripts, elements, clicks, typing and pointer and key actions.

const elementKey = 'element-6066-11e4-a52e-4f735466cecf';

/** A reference to an element of the page, as the driver hands it out and takes it back. */
export interface ElementRef {
  [elementKey]: string;
}

export const keys = {
  tab: '\uE004',
  control: '\uE009',
  shift: '\uE008',
  escape: '\uE00C',
  enter: '\uE007',
  arrowUp: '\uE013',
  arrowRight: '\uE014',
  arrowDown: '\uE015',
} as const;

export interface PointerStep {
  x: number;
  y: number;
  /** How long the move takes, in milliseconds. */
  duration?: number;
}

export type PointerAction =
  | ({ type: 'pointerMove' } & PointerStep)
  | { type: 'pointerDown' }
  | { type: 'pointerUp' }
  | { type: 'pause'; duration: number };

export class WebDriverError extends Error {}

export async function request<T>(base: string, method: string, path: string, body?: unknown): Promise<T> {
  const answer = await fetch(`${base}${path}`, {
    method,
    headers: body === undefined ? {} : { 'content-type': 'application/json' },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const text = await answer.text();
  let parsed: { value?: unknown };
  try {
    parsed = JSON.parse(text) as { value?: unknown };
  } catch {
    throw new WebDriverError(`${method} ${path} answered ${answer.status}: ${text}`);
  }
  if (!answer.ok) {
    const error = parsed.value as { error?: string; message?: string } | undefined;
    throw new WebDriverError(
      `${method} ${path}: ${error?.error ?? answer.status}: ${error?.message ?? text}`,
    );
  }
  return parsed.value as T;
}

export class Session {
  constructor(
    private readonly base: string,
    readonly id: string,
    readonly capabilities: Record<string, unknown>,
  ) {}

  private call<T>(method: string, path: string, body?: unknown): Promise<T> {
    return request<T>(this.base, method, `/session/${this.id}${path}`, body);
  }

  /**
   * Runs `script` (a function body) in the page with `args` as `arguments`; page elements travel both ways.
   */
  execute<T>(script: string, ...args: unknown[]): Promise<T> {
    return this.call<T>('POST', '/execute/sync', { script, args });
  }

  /** Runs `script` in the page; it finishes by calling the last of `arguments` with its result. */
  executeAsync<T>(script: string, ...args: unknown[]): Promise<T> {
    return this.call<T>('POST', '/execute/async', { script, args });
  }

  title(): Promise<string> {
    return this.call<string>('GET', '/title');
  }

  /** The element an expression of the page gives (`null` when none), as in `return document.body`. */
  async find(expression: string, ...args: unknown[]): Promise<ElementRef | null> {
    return this.execute<ElementRef | null>(`return ${expression};`, ...args);
  }

  async click(element: ElementRef): Promise<void> {
    await this.call('POST', `/element/${element[elementKey]}/click`, {});
  }

  async type(element: ElementRef, text: string): Promise<void> {
    await this.call('POST', `/element/${element[elementKey]}/value`, { text });
  }

  /** Presses the keys in order and releases them in reverse: a chord such as Control+Shift+Z. */
  async chord(...pressed: string[]): Promise<void> {
    const down = pressed.map((value) => ({ type: 'keyDown', value }));
    const up = [...pressed].reverse().map((value) => ({ type: 'keyUp', value }));
    await this.call('POST', '/actions', {
      actions: [{ type: 'key', id: 'keyboard', actions: [...down, ...up] }],
    });
    await this.call('DELETE', '/actions');
  }

  /** Plays the mouse's actions, at points of the page's viewport in CSS pixels. */
  async pointer(actions: PointerAction[]): Promise<void> {
    const steps = actions.map((action) => {
      switch (action.type) {
        case 'pointerMove':
          return {
            type: 'pointerMove',
            origin: 'viewport',
            x: Math.round(action.x),
            y: Math.round(action.y),
            duration: Math.round(action.duration ?? 0),
          };
        case 'pointerDown':
        case 'pointerUp':
          return { type: action.type, button: 0 };
        case 'pause':
          return action;
      }
    });
    await this.call('POST', '/actions', {
      actions: [{ type: 'pointer', id: 'mouse', parameters: { pointerType: 'mouse' }, actions: steps }],
    });
    await this.call('DELETE', '/actions');
  }

  /** Moves and sizes the application's window, as the window manager does when the operator drags it. */
  async setWindowRect(rect: { x?: number; y?: number; width: number; height: number }): Promise<void> {
    await this.call('POST', '/window/rect', rect);
  }

  /** Closes the current browsing context: the application's window. */
  async closeWindow(): Promise<void> {
    await this.call('DELETE', '/window');
  }

  async close(): Promise<void> {
    await this.call('DELETE', '');
  }
}

/** Starts a session in which the driver launches `binary` with `args`. */
export async function newSession(base: string, binary: string, args: string[]): Promise<Session> {
  const created = await request<{ sessionId: string; capabilities: Record<string, unknown> }>(
    base,
    'POST',
    '/session',
    { capabilities: { alwaysMatch: { 'webkitgtk:browserOptions': { binary, args } } } },
  );
  return new Session(base, created.sessionId, created.capabilities);
}
