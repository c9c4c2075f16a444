// The sidebar's items and the command palette's commands, in their order.
import {
  Award,
  Bell,
  BookOpen,
  Building2,
  Calendar,
  CalendarDays,
  CircleAlert,
  ClipboardCheck,
  Clock,
  CreditCard,
  FileText,
  GraduationCap,
  History,
  Layers,
  LayoutDashboard,
  Package,
  Receipt,
  RefreshCw,
  School,
  Settings,
  UserPlus,
  Users,
  Wallet,
  type LucideIcon,
} from 'lucide-react';
import { tabRoles } from '../desktopStore/tabAccess';

export interface SidebarItem {
  /** The tab it opens. */
  id: string;
  /** Also the title passed to openTab. */
  label: string;
  icon: LucideIcon;
  /** Absent: everyone. */
  roles?: readonly string[];
}

const item = (id: string, label: string, icon: LucideIcon): SidebarItem => {
  const roles = tabRoles[id];
  return roles ? { id, label, icon, roles } : { id, label, icon };
};

export const sidebarItems: readonly SidebarItem[] = [
  item('dashboard', 'Dashboard', LayoutDashboard),
  item('branches', 'Branches', Building2),
  item('section', 'Sections', Layers),
  item('students', 'Students', GraduationCap),
  item('attendance', 'Attendance', ClipboardCheck),
  item('staffs', 'Staff Directory', Users),
  item('classes', 'Classes', School),
  item('subjects', 'Subjects', BookOpen),
  item('admission', 'Admissions', FileText),
  item('session', 'Sessions', Calendar),
  item('term', 'Terms', Calendar),
  item('calendar', 'School Calendar', CalendarDays),
  item('schoolfees', 'School Fees', CreditCard),
  item('payments', 'Payments', Receipt),
  item('timetable', 'Timetable', Clock),
  item('results', 'Results & Exams', Award),
  item('expenses', 'Expenses', Wallet),
  item('inventory', 'Inventory', Package),
  item('notifications', 'Notifications', Bell),
  item('complain', 'Complaints Desk', CircleAlert),
  item('activity_log', 'Activity Log', History),
  item('settings', 'Settings', Settings),
];

export type PaletteAction = { kind: 'open'; tab: string; title: string } | { kind: 'sync' };

export interface PaletteCommand {
  id: string;
  title: string;
  category: 'Navigation' | 'Action';
  icon: LucideIcon;
  action: PaletteAction;
}

const nav = (id: string, title: string, icon: LucideIcon, tab: string, tabTitle: string): PaletteCommand => ({
  id,
  title,
  category: 'Navigation',
  icon,
  action: { kind: 'open', tab, title: tabTitle },
});

export const paletteCommands: readonly PaletteCommand[] = [
  nav('nav-dashboard', 'School Dashboard', LayoutDashboard, 'dashboard', 'School Dashboard'),
  nav('nav-students', 'Students Directory', GraduationCap, 'students', 'Students Directory'),
  nav('nav-staff', 'Staff Management', Users, 'staffs', 'Staff Directory'),
  nav('nav-classes', 'Classes & Streams', School, 'classes', 'Classes'),
  nav('nav-subjects', 'Curriculum Subjects', BookOpen, 'subjects', 'Subjects'),
  nav('nav-fees', 'School Fees Management', CreditCard, 'schoolfees', 'School Fees'),
  nav('nav-payments', 'Payment Transactions', Receipt, 'payments', 'Payments'),
  nav('nav-timetable', 'Class Timetables', Clock, 'timetable', 'Timetable'),
  nav('nav-results', 'Examination Results & Assessments', Award, 'results', 'Results & Exams'),
  nav('nav-expenses', 'School Expenses Tracking', Wallet, 'expenses', 'Expenses'),
  nav('nav-notifications', 'Campus Notifications & Circulars', Bell, 'notifications', 'Notifications'),
  nav('nav-settings', 'School Profile & Settings', Settings, 'settings', 'Settings'),
  { id: 'act-sync', title: 'Sync All School Data Now', category: 'Action', icon: RefreshCw, action: { kind: 'sync' } },
  {
    id: 'act-add-student',
    title: 'Quick Enroll New Student',
    category: 'Action',
    icon: UserPlus,
    action: { kind: 'open', tab: 'students', title: 'Students Directory' },
  },
];

/** Commands whose title contains the text, both in lower case; an empty text matches all. */
export function matchCommands(commands: readonly PaletteCommand[], text: string): PaletteCommand[] {
  const wanted = text.toLowerCase();
  return commands.filter((c) => c.title.toLowerCase().includes(wanted));
}
