// Provisional record shapes until the model's records land.
export interface SuperSourceBox {
  id: number;
  enabled: boolean;
  source: number;
  x: number;
  y: number;
  size: number;
  cropTop: number;
  cropRight: number;
  cropBottom: number;
  cropLeft: number;
}
export interface SuperSourceLayout {
  id: number;
  boxes: SuperSourceBox[];
}
export interface MotionPlan {
  masterDurationMs: number;
  boxes: unknown[];
}
export interface PresetSource {
  mode: string;
  productIdentifier?: string;
  apiVersion?: unknown;
}
export interface PresetRecord {
  schemaVersion: number;
  id: string;
  name: string;
  createdAt: string;
  updatedAt: string;
  source: PresetSource;
  widescreenGridSubdivisions?: number | null;
  squareGridSubdivisions?: number | null;
  squareGrid?: boolean | null;
  superSource: SuperSourceLayout;
  motion?: MotionPlan;
  gridSubdivisions?: number | null;
}
export interface PresetSummary {
  id: string;
  name: string;
  createdAt: string;
  source: PresetSource;
  boxes: SuperSourceBox[];
}
