// Stand-ins for the web view's local storage and fetch, for the tests of the client, controller and page.
import type { SuperSourceLayout } from '../model';
import type { KeyValueStorage } from './offline-store';
import { box, layoutOf } from '../testing/boxes';

export interface MemoryStorage extends KeyValueStorage {
  items: Map<string, string>;
  /** Makes every later write of this key fail like a full storage. */
  refuseWritesOf(key: string): void;
  /** Makes writes fail like a full storage once all values together would hold more characters. */
  limitTo(characters: number): void;
}

export function memoryStorage(initial: Record<string, string> = {}): MemoryStorage {
  const items = new Map(Object.entries(initial));
  const refused = new Set<string>();
  let limit = Infinity;
  const full = () => new DOMException('The quota has been exceeded.', 'QuotaExceededError');
  return {
    items,
    refuseWritesOf: (key) => refused.add(key),
    limitTo: (characters) => (limit = characters),
    getItem: (key) => items.get(key) ?? null,
    setItem(key, value) {
      if (refused.has(key)) throw full();
      const others = [...items].reduce((sum, [other, text]) => sum + (other === key ? 0 : text.length), 0);
      if (others + String(value).length > limit) throw full();
      items.set(key, String(value));
    },
    removeItem: (key) => void items.delete(key),
  };
}

export interface SentRequest {
  method: string;
  url: string;
  headers: Record<string, string> | undefined;
  body: string | undefined;
}

/** The web view's error when nothing listens. */
export const unreachable = () => new TypeError('Failed to fetch');

export type Answer = Response | Error | (() => Response | Error);

/**
 * A fetch that records every request and answers from a route table ("GET /api/v1/status" to an answer).
 * An Error answer makes the request itself reject; by default an unknown route rejects like a refused
 * connection.
 */
export function fakeFetch(routes: Record<string, Answer> = {}, otherwise: Answer = unreachable) {
  const sent: SentRequest[] = [];
  const fetch = async (input: RequestInfo | URL, init: RequestInit = {}): Promise<Response> => {
    const method = init.method ?? 'GET';
    const url = String(input);
    sent.push({
      method,
      url,
      headers: init.headers as Record<string, string> | undefined,
      body: init.body as string | undefined,
    });
    const route = `${method} ${new URL(url).pathname}`;
    const answer = routes[route] ?? otherwise;
    const outcome = typeof answer === 'function' ? answer() : answer;
    if (outcome instanceof Error) throw outcome;
    return outcome.clone();
  };
  return { fetch, sent, routes };
}

export function jsonAnswer(body: unknown, status = 200): Response {
  return new Response(JSON.stringify(body), { status, headers: { 'content-type': 'application/json' } });
}

/** SuperSource 0 with one enabled box of input 1 at x, the rest of its numbers plain. */
export const oneBoxLayout = (x = 0): SuperSourceLayout => layoutOf(box(0, { x }));
