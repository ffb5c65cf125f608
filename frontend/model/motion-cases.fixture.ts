// Test fixture: the table of motion cases shared with the daemon's animation tests (testdata/motion-cases.json).
import { readFileSync } from 'node:fs';
import type { BoxPose } from './records';

export interface MotionCases {
  round: { name?: string; value: number; expected: number }[];
  ease: { name?: string; easing: string; p: number; expected: number }[];
  offscreenTarget: { name: string; pose: BoxPose; behavior: string; scale: boolean; expected: BoxPose }[];
  drawnPose: {
    name: string;
    from: BoxPose;
    to: BoxPose;
    easing: string;
    zeroScaleSwap: boolean;
    p: number;
    expected: BoxPose;
  }[];
}

export const motionCases: MotionCases = JSON.parse(
  readFileSync(new URL('../../testdata/motion-cases.json', import.meta.url), 'utf8'),
) as MotionCases;
