// Fails early, with a message a person can act on, when something else already listens where the tests must.
import { connect } from 'node:net';

function answers(host: string, port: number): Promise<boolean> {
  return new Promise((resolve) => {
    const socket = connect({ host, port });
    socket.setTimeout(1000);
    socket.once('connect', () => {
      socket.destroy();
      resolve(true);
    });
    socket.once('timeout', () => {
      socket.destroy();
      resolve(false);
    });
    socket.once('error', () => resolve(false));
  });
}

export async function assertPortFree(port: number, purpose: string): Promise<void> {
  for (const host of ['127.0.0.1', '::1']) {
    if (await answers(host, port)) {
      throw new Error(
        `port ${port} is already taken on ${host}; the browser tests need it for ${purpose}: stop what listens there first`,
      );
    }
  }
}
