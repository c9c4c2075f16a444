// Automation builds only: the campuses' writes on window.__ZENLORA_AUTOMATION_HOOKS__, so the chaos
// run adds, edits and moves the main campus as the screen does.
import { addBranch, deleteBranch, editBranch, setMainBranch } from './campuses';
import { emptyBranchForm, formOf } from './rules';

if (__ZENLORA_AUTOMATION__ && typeof window !== 'undefined') {
  window.__ZENLORA_AUTOMATION_HOOKS__ = {
    ...(window.__ZENLORA_AUTOMATION_HOOKS__ ?? {}),
    branches: { addBranch, editBranch, deleteBranch, setMainBranch, formOf, emptyBranchForm },
  };
}
