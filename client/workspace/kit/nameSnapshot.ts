// A name carried with a queued write, for the footer's list of offline changes (changeNames.ts).
// Free of other modules, so rules modules tested in Node may use it.
/**
 * What a write with no name in its payload (a status change, a deletion) carries so the footer can
 * say whom or what it is about: spread into the write's meta.
 */
export const nameSnapshot = (name: unknown): { displaySnapshot?: { name: string } } =>
  typeof name === 'string' && name.trim() !== '' ? { displaySnapshot: { name: name.trim() } } : {};
