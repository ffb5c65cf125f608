// The three tables of the switcher's limits agree: the page's (limits.ts), the daemon's (protocol/limits.hpp, as
// build/orbitcast-switcher-limits prints it) and the minimum and maximum the daemon's API description gives each value
// of a request.
import { execFileSync } from 'node:child_process';
import { existsSync, readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { describe, expect, it } from 'vitest';
import { parse } from 'yaml';
import { SWITCHER_LIMITS, type NumberRange } from './limits';

const toolPath = fileURLToPath(new URL('../../build/orbitcast-switcher-limits', import.meta.url));
const descriptionPath = fileURLToPath(new URL('../../daemon/openapi.yaml', import.meta.url));

type Part = keyof typeof SWITCHER_LIMITS;

// The request schemas of the description that bound each part's values.
const describedIn: Record<Part, string[]> = {
  box: ['SuperSourceBoxInput'],
  art: ['SuperSourceArtInput'],
  border: ['SuperSourceBorderInput'],
  boxBorder: ['SuperSourceBoxBorderInput'],
  motion: ['MotionPlanInput', 'BoxMotionInput'],
  grid: ['GridSettings', 'ImportedPreset'],
};

interface Schema {
  properties?: Record<string, { minimum?: number; maximum?: number }>;
  allOf?: Schema[];
}

// The members a schema bounds itself, in its own properties or those of the parts it lists inline.
function boundsOf(schema: Schema): Map<string, NumberRange> {
  const bounds = new Map<string, NumberRange>();
  for (const part of [schema, ...(schema.allOf ?? [])]) {
    for (const [member, value] of Object.entries(part.properties ?? {})) {
      if (value.minimum !== undefined && value.maximum !== undefined)
        bounds.set(member, { min: value.minimum, max: value.maximum });
    }
  }
  return bounds;
}

function daemonTable(): unknown {
  if (!existsSync(toolPath))
    throw new Error(`${toolPath} is missing: build the daemon's tools first (make build)`);
  return JSON.parse(execFileSync(toolPath, { encoding: 'utf8' }));
}

describe('the switcher limits', () => {
  it("are the daemon's own", () => {
    expect(daemonTable()).toEqual(SWITCHER_LIMITS);
  });

  it('bound every value of a request in the API description', () => {
    const schemas = (
      parse(readFileSync(descriptionPath, 'utf8')) as { components: { schemas: Record<string, Schema> } }
    ).components.schemas;
    const described: Record<string, NumberRange> = {};
    const expected: Record<string, NumberRange> = {};
    const unbounded: string[] = [];
    for (const [part, members] of Object.entries(SWITCHER_LIMITS) as [Part, Record<string, NumberRange>][]) {
      for (const [member, range] of Object.entries(members)) {
        let found = false;
        for (const name of describedIn[part]) {
          const bounds = boundsOf(schemas[name]!).get(member);
          if (!bounds) continue;
          found = true;
          described[`${name}.${member}`] = bounds;
          expected[`${name}.${member}`] = range;
        }
        if (!found) unbounded.push(`${part}.${member}`);
      }
    }
    expect(unbounded).toEqual([]);
    expect(described).toEqual(expected);
  });
});
