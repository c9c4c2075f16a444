// Automation builds only: the expenses ledger's writes on window.__ZENLORA_AUTOMATION_HOOKS__, so the
// chaos run records, approves and rejects expenses as the screen does, from two programs at once.
import { approveExpense, recordExpense, rejectExpense, updateExpense } from './ledger';
import { editFormOf, expenseOf } from './rules';

if (__ZENLORA_AUTOMATION__ && typeof window !== 'undefined') {
  window.__ZENLORA_AUTOMATION_HOOKS__ = {
    ...(window.__ZENLORA_AUTOMATION_HOOKS__ ?? {}),
    expenses: { recordExpense, updateExpense, approveExpense, rejectExpense, expenseOf, editFormOf },
  };
}
