// Who may make which write: one entry per action, naming the request the server checks and the
// roles it admits. Screens offer an action only when `mayDo` allows it, so a teacher never fills a
// form the server will refuse. tests/sandbox/roles.test.ts holds every entry to the sandbox's rules.
//
// To add an action: one entry below, in its screen's block, with the method and path of the write
// (`{id}` for a record's identifier) and the roles the server admits for it.
import { headRoles, managementRoles, type RoleKey } from '../../core/authStore/roles';

export { headRoles, managementRoles, ROLE_KEYS, type RoleKey } from '../../core/authStore/roles';

export interface ActionRule {
  method: 'POST' | 'PUT' | 'PATCH' | 'DELETE';
  /** Below the API base; `{name}` stands for one path segment such as a record's id. */
  path: string;
  roles: readonly RoleKey[];
}

const management = managementRoles;
const finance = [...headRoles, 'finance-officer'] as const;
const stock = [...managementRoles, 'finance-officer'] as const;
const resultManagers = [...headRoles, 'exam-officer'] as const;
const sheetKeepers = [...managementRoles, 'exam-officer', 'teacher'] as const;
const admissionStaff = [...managementRoles, 'exam-officer'] as const;
const noticeSenders = [...headRoles, 'teacher'] as const;
const complaintsDesk = [...managementRoles, 'exam-officer', 'teacher', 'non-academic'] as const;
const director = ['director'] as const;

export const actionRoles = {
  // Students directory
  'students.create': { method: 'POST', path: '/student/create', roles: management },
  'students.bulkCreate': { method: 'POST', path: '/student/bulk-create', roles: management },
  'students.update': { method: 'PUT', path: '/student/update/{id}', roles: management },
  'students.setStatus': { method: 'PATCH', path: '/student/deactivate/{id}', roles: management },
  'students.resetPassword': { method: 'POST', path: '/student/{id}/reset-password', roles: management },
  'students.promote': { method: 'POST', path: '/student/promote', roles: management },
  'students.graduate': { method: 'POST', path: '/student/graduate', roles: management },

  // Staff management
  'staff.create': { method: 'POST', path: '/staff/create', roles: management },
  'staff.bulkCreate': { method: 'POST', path: '/staff/bulk-create', roles: management },
  'staff.update': { method: 'PUT', path: '/staff/{id}', roles: management },
  'staff.setStatus': { method: 'PATCH', path: '/staff/deactivate/{id}', roles: management },
  'staff.resetPassword': { method: 'POST', path: '/staff/{id}/reset-password', roles: management },

  // Academic periods, classes, subjects
  'periods.createSession': { method: 'POST', path: '/session/create', roles: management },
  'periods.activateSession': { method: 'PATCH', path: '/session/deactivate/{id}', roles: management },
  'periods.createTerm': { method: 'POST', path: '/term', roles: management },
  'periods.activateTerm': { method: 'PATCH', path: '/term/{id}', roles: management },
  'periods.createSection': { method: 'POST', path: '/section/create', roles: management },
  'classes.create': { method: 'POST', path: '/class', roles: management },
  'classes.bulkCreate': { method: 'POST', path: '/class/bulk', roles: management },
  'classes.update': { method: 'PUT', path: '/class/{id}', roles: management },
  'classes.delete': { method: 'DELETE', path: '/class/{id}', roles: management },
  'classes.assignFormMaster': { method: 'POST', path: '/teacherClass/assign', roles: management },
  'subjects.create': { method: 'POST', path: '/subject', roles: management },
  'subjects.update': { method: 'PUT', path: '/subject/update/{id}', roles: management },
  'subjects.setStatus': { method: 'PATCH', path: '/subject/{id}/deactivate', roles: management },
  'subjects.bulkCreate': { method: 'POST', path: '/subject/bulk', roles: management },
  'subjects.allocate': { method: 'POST', path: '/subject-class/create', roles: management },

  // Score sheets, results and report cards (a teacher saves the sheets of their own allocations;
  // the head teacher's comment is for the same roles as generation)
  'results.saveSheet': { method: 'POST', path: '/result/add-assignment/{id}', roles: sheetKeepers },
  'results.generate': { method: 'POST', path: '/result/generate-result', roles: resultManagers },
  'results.comment': { method: 'PATCH', path: '/result/{id}/primary-details', roles: sheetKeepers },

  // Attendance (a teacher takes the registers of their own classes; the server checks the class)
  'attendance.takeRegister': { method: 'PUT', path: '/attendance/register', roles: [...management, 'teacher'] },

  // Timetables (everyone the Timetable tab is offered to keeps them)
  'timetable.save': { method: 'POST', path: '/timetable/manage', roles: [...management, 'teacher'] },

  // School calendar
  'calendar.create': { method: 'POST', path: '/calendar', roles: management },
  'calendar.update': { method: 'PUT', path: '/calendar/{id}', roles: management },
  'calendar.delete': { method: 'DELETE', path: '/calendar/{id}', roles: management },

  // Applications and admissions
  'admissions.openCycle': { method: 'POST', path: '/application', roles: admissionStaff },
  'admissions.closeCycle': { method: 'PATCH', path: '/application/{id}/close', roles: admissionStaff },
  'admissions.reopenCycle': { method: 'PATCH', path: '/application/{id}/reopen', roles: admissionStaff },
  'admissions.setStatus': { method: 'PATCH', path: '/admission/{id}/status', roles: admissionStaff },

  // Complaints desk (everyone who works the desk files, replies and resolves)
  'complaints.fileToPlatform': { method: 'POST', path: '/complain/school-to-admin', roles: complaintsDesk },
  'complaints.fileToSchool': { method: 'POST', path: '/complain/staff-to-school', roles: complaintsDesk },
  'complaints.reply': { method: 'POST', path: '/complain/school/{id}/reply', roles: complaintsDesk },
  'complaints.resolve': { method: 'PATCH', path: '/complain/school/{id}/resolve', roles: complaintsDesk },

  // Branch campuses (the director's alone)
  'branches.create': { method: 'POST', path: '/branches', roles: director },
  'branches.update': { method: 'PUT', path: '/branches/{id}', roles: director },
  'branches.delete': { method: 'DELETE', path: '/branches/{id}', roles: director },
  'branches.setMain': { method: 'PATCH', path: '/branches/{id}/set-main', roles: director },

  // Fees, payments, expenses, inventory
  'fees.createSchedule': { method: 'POST', path: '/schoolfees/create', roles: finance },
  'expenses.create': { method: 'POST', path: '/expenses', roles: finance },
  'expenses.update': { method: 'PUT', path: '/expenses/{id}', roles: finance },
  'expenses.approve': { method: 'PATCH', path: '/expenses/approve/{id}', roles: finance },
  'expenses.reject': { method: 'PATCH', path: '/expenses/reject/{id}', roles: finance },
  'inventory.create': { method: 'POST', path: '/inventory', roles: stock },
  'inventory.update': { method: 'PUT', path: '/inventory/{id}', roles: stock },
  'inventory.delete': { method: 'DELETE', path: '/inventory/{id}', roles: stock },
  'inventory.restock': { method: 'PATCH', path: '/inventory/{id}/restock', roles: stock },
  'inventory.issue': { method: 'PATCH', path: '/inventory/{id}/issue', roles: stock },

  // Notices (which notices a teacher may manage, and to whom they may publish, the notices
  // screen's own rules say: the server checks the notice and the audience too)
  'notifications.publish': { method: 'POST', path: '/notification', roles: noticeSenders },
  'notifications.update': { method: 'PUT', path: '/notification/{id}', roles: noticeSenders },
  'notifications.setStatus': { method: 'PATCH', path: '/notification/{id}', roles: noticeSenders },
  'notifications.delete': { method: 'DELETE', path: '/notification/{id}', roles: noticeSenders },

  // School profile and settings (the tabs of the settings screen follow the same roles)
  'settings.updateSchool': { method: 'PUT', path: '/schools/update-by-director', roles: headRoles },
  'settings.updateLogo': { method: 'PUT', path: '/schools/update-logo', roles: headRoles },
  'settings.createExamSettings': { method: 'POST', path: '/exam-settings', roles: resultManagers },
  'settings.editExamDates': { method: 'PUT', path: '/exam-settings/{id}', roles: resultManagers },
  'settings.toggleCaPortal': { method: 'PATCH', path: '/exam-settings/{id}/ca-portal', roles: resultManagers },
  'settings.toggleExamPortal': { method: 'PATCH', path: '/exam-settings/{id}/exam-portal', roles: resultManagers },
  'settings.deleteExamSettings': { method: 'DELETE', path: '/exam-settings/{id}', roles: resultManagers },
  'settings.saveSchoolSettings': { method: 'POST', path: '/school-settings', roles: headRoles },
  'settings.addBankAccount': { method: 'POST', path: '/school-bank-details', roles: ['director'] },
} as const satisfies Record<string, ActionRule>;

export type Action = keyof typeof actionRoles;

/** The fields of a staff member the role checks read. */
export type RoleHolder = { staffType?: unknown; permissions?: unknown; isUniversalDirector?: unknown };

/** The user's own role and the roles delegated to them, in lower case. */
export function rolesOf(user: RoleHolder | null | undefined): Set<string> {
  const roles = new Set<string>();
  if (typeof user?.staffType === 'string') roles.add(user.staffType.toLowerCase());
  if (Array.isArray(user?.permissions))
    for (const p of user.permissions as unknown[]) if (typeof p === 'string') roles.add(p.toLowerCase());
  return roles;
}

/** Whether an item gated by `roles` (absent: everyone) is shown to the user. A universal director sees all. */
export function canSee(user: RoleHolder | null | undefined, roles?: readonly string[]): boolean {
  if (!roles) return true;
  if (user?.isUniversalDirector === true) return true;
  const mine = rolesOf(user);
  return roles.some((r) => mine.has(r));
}

/**
 * Whether the user may make the write. Read as the server reads it: the staff type, the delegated
 * roles, and a universal director counting as a director.
 */
export function mayDo(user: RoleHolder | null | undefined, action: Action): boolean {
  if (!user) return false;
  const mine = rolesOf(user);
  if (user.isUniversalDirector === true) mine.add('director');
  return actionRoles[action].roles.some((r) => mine.has(r));
}
