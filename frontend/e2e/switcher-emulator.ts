// The switcher emulator on a free loopback port, for the page's connection to a switcher on the network.
import { spawn, type ChildProcess } from 'node:child_process';
import { resolve } from 'node:path';

export interface SwitcherEmulator {
  readonly port: number;
  /** Falls silent, or speaks again: as if its cable were pulled or plugged in. */
  toggleSilence(): void;
  stop(): Promise<void>;
}

/** Starts the emulator as `model`, on port `asked` (by default a free one). */
export async function startSwitcherEmulator(model = 'studio', asked = 0): Promise<SwitcherEmulator> {
  const executable = resolve(import.meta.dirname, '../../build/orbitcast-switcher-emulator');
  const child: ChildProcess = spawn(executable, ['--port', String(asked), '--model', model], {
    stdio: ['ignore', 'pipe', 'ignore'],
  });
  const port = await new Promise<number>((done, fail) => {
    let output = '';
    const timer = setTimeout(() => fail(new Error(`${executable} printed no ready line within 5 s`)), 5000);
    child.once('error', (error) => fail(new Error(`${executable} did not start: ${error.message}`)));
    child.stdout?.on('data', (chunk: Buffer) => {
      output += chunk.toString();
      const ready = /listening on 127\.0\.0\.1:(\d+)/.exec(output);
      if (ready) {
        clearTimeout(timer);
        done(Number(ready[1]));
      }
    });
  });
  return {
    port,
    toggleSilence() {
      child.kill('SIGUSR1');
    },
    async stop() {
      if (child.exitCode !== null || child.signalCode !== null) return;
      const exited = new Promise((done) => child.once('exit', done));
      child.kill('SIGTERM');
      await exited;
    },
  };
}
