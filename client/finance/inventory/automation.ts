// Automation builds only: the inventory register's writes on window.__ZENLORA_AUTOMATION_HOOKS__, so
// the chaos run restocks and issues through the same write path as the screen.
import { deleteItem, issueItem, restockItem, saveItem } from './register';
import { defaultItemForm } from './rules';

if (__ZENLORA_AUTOMATION__ && typeof window !== 'undefined') {
  window.__ZENLORA_AUTOMATION_HOOKS__ = {
    ...(window.__ZENLORA_AUTOMATION_HOOKS__ ?? {}),
    inventory: { saveItem, restockItem, issueItem, deleteItem, defaultItemForm },
  };
}
