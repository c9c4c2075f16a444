// Which roles may open each tab's screen (absent: everyone). The sidebar shows its entries by this
// table, and a sign-in closes the open tabs the new user may not open.
import { headRoles, managementRoles } from '../../core/authStore/roles';
import { canSee, type RoleHolder } from '../kit/roles';

const management = managementRoles;
const heads = headRoles;
const students = [...management, 'exam-officer', 'teacher'];
const results = [...management, 'exam-officer', 'teacher'];

export const tabRoles: Readonly<Record<string, readonly string[] | undefined>> = {
  dashboard: undefined,
  branches: ['director'],
  section: management,
  students,
  'create-student': students,
  attendance: [...management, 'teacher'],
  staffs: management,
  classes: management,
  subjects: management,
  'assigned-subjects': management,
  admission: [...management, 'exam-officer'],
  session: management,
  term: management,
  calendar: management,
  schoolfees: [...heads, 'finance-officer'],
  payments: [...heads, 'finance-officer'],
  timetable: [...management, 'teacher'],
  results,
  assessment: results,
  expenses: [...heads, 'finance-officer'],
  inventory: [...management, 'finance-officer'],
  notifications: undefined,
  complain: [...management, 'exam-officer', 'teacher', 'non-academic'],
  activity_log: management,
  settings: undefined,
};

/** Whether the user may open the tab; a tab id the table does not know opens the dashboard. */
export function mayOpenTab(user: RoleHolder | null | undefined, id: string): boolean {
  return canSee(user, tabRoles[id]);
}
