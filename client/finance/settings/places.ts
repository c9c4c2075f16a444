// The states of Nigeria (36 and the Federal Capital Territory) in the order the school-information
// form offers them, each with its local government areas (774 in all). The names of the areas come
// from the nigerian-states-and-lgas package; this table fixes the order, the display names and keys,
// and the two places where the package's names differ from the official ones.
import { states as packaged } from 'nigerian-states-and-lgas/lib/states';

export interface StateEntry {
  state: string;
  alias: string;
  lgas: readonly string[];
}

// Display name, key, and the package's name where it differs.
const ORDER: readonly [string, string, string?][] = [
  ['Adamawa', 'adamawa'],
  ['Akwa Ibom', 'akwa_ibom'],
  ['Anambra', 'anambra'],
  ['Ogun', 'ogun'],
  ['Ondo', 'ondo'],
  ['Rivers', 'rivers'],
  ['Bauchi', 'bauchi'],
  ['Benue', 'benue'],
  ['Borno', 'borno'],
  ['Bayelsa', 'bayelsa'],
  ['Cross River', 'cross_river'],
  ['Delta', 'delta'],
  ['Ebonyi', 'ebonyi'],
  ['Edo', 'edo'],
  ['Ekiti', 'ekiti'],
  ['Enugu', 'enugu'],
  ['Federal Capital Territory', 'abuja'],
  ['Gombe', 'gombe'],
  ['Jigawa', 'jigawa'],
  ['Oyo', 'oyo'],
  ['Imo', 'imo'],
  ['Kaduna', 'kaduna'],
  ['Kebbi', 'kebbi'],
  ['Kano', 'kano'],
  ['Kogi', 'kogi'],
  ['Osun', 'osun'],
  ['Sokoto', 'sokoto'],
  ['Plateau', 'plateau'],
  ['Taraba', 'taraba'],
  ['Yobe', 'yobe'],
  ['Zamfara', 'zamfara'],
  ['Lagos', 'lagos'],
  ['Katsina', 'katsina', 'Kastina'],
  ['Kwara', 'kwara'],
  ['Nasarawa', 'nasarawa'],
  ['Niger', 'niger'],
  ['Abia', 'abia'],
];

// The Federal Capital Territory's six area councils, in their usual order; the package lists the
// municipal council as "Abuja Municipal Area Council".
const FCT = ['Abaji', 'Bwari', 'Gwagwalada', 'Kuje', 'Kwali', 'Municipal Area Council'];

function areasOf(name: string, packagedName: string): readonly string[] {
  if (name === 'Federal Capital Territory') return FCT;
  const entry = packaged.find((s) => s.state === packagedName);
  if (!entry) throw new Error(`nigerian-states-and-lgas has no state ${packagedName}`);
  return Object.freeze([...entry.lgas]);
}

export const NIGERIAN_STATES: readonly StateEntry[] = Object.freeze(
  ORDER.map(([state, alias, packagedName]) =>
    Object.freeze({ state, alias, lgas: areasOf(state, packagedName ?? state) }),
  ),
);

/** The entry of a stored state name, ignoring case and blanks at the ends. */
export function findState(name: string | null | undefined): StateEntry | undefined {
  const wanted = (name ?? '').trim().toLowerCase();
  if (!wanted) return undefined;
  return NIGERIAN_STATES.find((s) => s.state.toLowerCase() === wanted || s.alias === wanted);
}
