// Which screen each tab id shows. Tabs that share a screen share its key, so switching between
// them keeps the screen and its state; any other switch discards the screen.

export type ScreenKey =
  | 'dashboard'
  | 'students'
  | 'fees'
  | 'results'
  | 'staffs'
  | 'classes'
  | 'subjects'
  | 'timetable'
  | 'expenses'
  | 'branches'
  | 'periods'
  | 'admission'
  | 'complain'
  | 'activity_log'
  | 'notifications'
  | 'settings'
  | 'attendance'
  | 'inventory'
  | 'calendar';

const byTab: Readonly<Record<string, ScreenKey>> = {
  dashboard: 'dashboard',
  students: 'students',
  schoolfees: 'fees',
  payments: 'fees',
  results: 'results',
  assessment: 'results',
  staffs: 'staffs',
  classes: 'classes',
  subjects: 'subjects',
  timetable: 'timetable',
  expenses: 'expenses',
  branches: 'branches',
  section: 'periods',
  session: 'periods',
  term: 'periods',
  admission: 'admission',
  complain: 'complain',
  activity_log: 'activity_log',
  notifications: 'notifications',
  settings: 'settings',
  attendance: 'attendance',
  inventory: 'inventory',
  calendar: 'calendar',
};

/** The screen of a tab id; unknown ids show the dashboard. */
export function screenOf(tabId: string): ScreenKey {
  return Object.prototype.hasOwnProperty.call(byTab, tabId) ? byTab[tabId] : 'dashboard';
}

/** Names shown by the placeholders of screens that have not landed yet. */
export const screenNames: Readonly<Record<ScreenKey, string>> = {
  dashboard: 'School Dashboard',
  students: 'Students Directory',
  fees: 'School Fees & Payments',
  results: 'Exams & Results',
  staffs: 'Staff Management',
  classes: 'Classes & Streams',
  subjects: 'Subject Curriculum',
  timetable: 'Class Timetables',
  expenses: 'School Expenses',
  branches: 'Branch Campuses',
  periods: 'Academic Periods',
  admission: 'Applications & Admissions',
  complain: 'Complaints Desk',
  activity_log: 'Activity Logs',
  notifications: 'Notifications & Circulars',
  settings: 'School Settings',
  attendance: 'Attendance',
  inventory: 'Inventory',
  calendar: 'School Calendar',
};
