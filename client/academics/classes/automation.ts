// Automation builds only: the class arms' own writes on window.__ZENLORA_AUTOMATION_HOOKS__, so
// the chaos run creates arms with the very bodies the screen builds and through the same path.
import { addArm, addArms, loadArms } from './classes';
import { addBody, bulkBody } from './rules';

if (__ZENLORA_AUTOMATION__ && typeof window !== 'undefined') {
  window.__ZENLORA_AUTOMATION_HOOKS__ = {
    ...(window.__ZENLORA_AUTOMATION_HOOKS__ ?? {}),
    classes: { addArm, addArms, addBody, bulkBody, loadArms },
  };
}
