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
import { headRoles, managementRoles } from '../kit/roles';

export interface SidebarItem {
  /** The tab it opens. */
  id: string;
  /** Also the title passed to openTab. */
  label: string;
  icon: LucideIcon;
  /** Absent: everyone. */
  roles?: readonly string[];
}

const management = [...managementRoles];
const heads = [...headRoles];

export const sidebarItems: readonly SidebarItem[] = [
  { id: 'dashboard', label: 'Dashboard', icon: LayoutDashboard },
  { id: 'branches', label: 'Branches', icon: Building2, roles: ['director'] },
  { id: 'section', label: 'Sections', icon: Layers, roles: management },
  { id: 'students', label: 'Students', icon: GraduationCap, roles: [...management, 'exam-officer', 'teacher'] },
  { id: 'attendance', label: 'Attendance', icon: ClipboardCheck, roles: [...management, 'teacher'] },
  { id: 'staffs', label: 'Staff Directory', icon: Users, roles: management },
  { id: 'classes', label: 'Classes', icon: School, roles: management },
  { id: 'subjects', label: 'Subjects', icon: BookOpen, roles: management },
  { id: 'admission', label: 'Admissions', icon: FileText, roles: [...management, 'exam-officer'] },
  { id: 'session', label: 'Sessions', icon: Calendar, roles: management },
  { id: 'term', label: 'Terms', icon: Calendar, roles: management },
  { id: 'calendar', label: 'School Calendar', icon: CalendarDays, roles: management },
  { id: 'schoolfees', label: 'School Fees', icon: CreditCard, roles: [...heads, 'finance-officer'] },
  { id: 'payments', label: 'Payments', icon: Receipt, roles: [...heads, 'finance-officer'] },
  { id: 'timetable', label: 'Timetable', icon: Clock, roles: [...management, 'teacher'] },
  { id: 'results', label: 'Results & Exams', icon: Award, roles: [...management, 'exam-officer', 'teacher'] },
  { id: 'expenses', label: 'Expenses', icon: Wallet, roles: [...heads, 'finance-officer'] },
  { id: 'inventory', label: 'Inventory', icon: Package, roles: [...management, 'finance-officer'] },
  { id: 'notifications', label: 'Notifications', icon: Bell },
  {
    id: 'complain',
    label: 'Complaints Desk',
    icon: CircleAlert,
    roles: [...management, 'exam-officer', 'teacher', 'non-academic'],
  },
  { id: 'activity_log', label: 'Activity Log', icon: History, roles: management },
  { id: 'settings', label: 'Settings', icon: Settings },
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
