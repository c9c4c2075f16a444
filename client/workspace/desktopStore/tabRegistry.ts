// Default titles of the known tab ids. `section` and `notifications` are opened with a title.
export const tabRegistry: Readonly<Record<string, string>> = Object.freeze({
  dashboard: 'School Dashboard',
  students: 'Students Directory',
  'create-student': 'New Student Admission',
  staffs: 'Staff Management',
  classes: 'Classes & Streams',
  subjects: 'Subject Curriculum',
  'assigned-subjects': 'Assigned Subjects',
  schoolfees: 'School Fees Billing',
  payments: 'Payment Transactions',
  timetable: 'Class Timetables',
  results: 'Exams & Results',
  assessment: 'Continuous Assessment',
  expenses: 'School Expenses',
  admission: 'Applications & Admissions',
  branches: 'Branch Campuses',
  session: 'Academic Sessions',
  term: 'Academic Terms',
  complain: 'Complaints Desk',
  activity_log: 'Activity Logs',
  settings: 'School Settings',
  attendance: 'Attendance',
  inventory: 'Inventory',
  calendar: 'School Calendar',
});

/**
 * The title of a tab opened without one: the registry's, else the id with its first hyphen made a
 * blank and each word's first letter or digit in upper case (an underscore does not start a word).
 */
export function defaultTabTitle(id: string): string {
  if (Object.prototype.hasOwnProperty.call(tabRegistry, id)) return tabRegistry[id];
  return id
    .replace('-', ' ')
    .replace(/(^|[^A-Za-z0-9_])([A-Za-z0-9])/g, (_, before: string, first: string) => before + first.toUpperCase());
}
