// The offline demo's own school: a small built-in data set that answers the API client in place of
// any server while the demonstration session lasts. Nothing of it reaches a server or the offline
// copy of a real school; its writes change only this data, which is gone when the demo ends.
import type { AxiosAdapter, AxiosResponse, InternalAxiosRequestConfig } from 'axios';

type Rec = Record<string, unknown>;

const SCHOOL_ID = 'school-101';
const FIRST = [
  'Ada',
  'Chinedu',
  'Fatima',
  'Tunde',
  'Ngozi',
  'Ibrahim',
  'Amaka',
  'Kelechi',
  'Zainab',
  'Emeka',
  'Bisi',
  'Yusuf',
];
const LAST = ['Okafor', 'Adeyemi', 'Bello', 'Eze', 'Nwosu', 'Abubakar', 'Okonkwo', 'Balogun'];

function buildSchool() {
  const section = { _id: 'demo-sec-jss', name: 'Junior Secondary School' };
  const classes: Rec[] = ['JSS1 A', 'JSS1 B', 'JSS2 A', 'JSS3 A'].map((label, i) => {
    const [code, subclass] = label.split(' ');
    return { _id: `demo-class-${i + 1}`, code, subclass, section };
  });
  const students: Rec[] = Array.from({ length: 24 }, (_, i) => {
    const male = i % 2 === 1;
    return {
      _id: `demo-student-${i + 1}`,
      firstName: FIRST[i % FIRST.length],
      middleName: '',
      lastName: LAST[(i * 5) % LAST.length],
      registrationNumber: `ZDA/2025/${String(i + 1).padStart(4, '0')}`,
      gender: male ? 'male' : 'female',
      status: i === 23 ? 'inactive' : 'active',
      class: classes[i % classes.length],
      section,
      nextOfKin: {
        fullName: `Mr. ${LAST[(i * 3) % LAST.length]}`,
        phoneNumber: '+234 800 000 0000',
        relationship: 'Father',
      },
    };
  });
  const staff: Rec[] = [
    ['Adaora', 'Nwosu', 'director'],
    ['Musa', 'Danjuma', 'principal'],
    ['Grace', 'Okon', 'teacher'],
    ['Segun', 'Alabi', 'teacher'],
    ['Halima', 'Sani', 'finance-officer'],
    ['Peter', 'Obi', 'non-academic'],
  ].map(([firstName, surname, staffType], i) => ({
    _id: `demo-staff-${i + 1}`,
    firstName,
    surname,
    staffType,
    email: `${firstName.toLowerCase()}@demo.zenlora.invalid`,
    status: 'active',
  }));
  const session = { _id: 'demo-session-1', session: '2025/2026', isActive: true };
  const terms = ['1st', '2nd', '3rd'].map((term, i) => ({
    _id: `demo-term-${i + 1}`,
    term,
    session,
    isActive: i === 0,
  }));
  return {
    school: {
      _id: SCHOOL_ID,
      schoolName: 'Zenlora Demonstration Academy',
      address: '1 Demonstration Way, Ikeja, Lagos',
    },
    section,
    classes,
    students,
    staff,
    session,
    terms,
    fees: 1_250_000,
    expenses: 380_000,
  };
}

type School = ReturnType<typeof buildSchool>;

function overview(s: School): Rec {
  return {
    summary: {
      totalStudents: s.students.length,
      activeStudents: s.students.filter((st) => st.status === 'active').length,
      totalStaffs: s.staff.length,
      activeStaffs: s.staff.length,
      totalFeesGenerated: s.fees,
      totalExpenses: s.expenses,
    },
    analytics: {
      classDistribution: s.classes.map((c) => ({
        classCode: `${String(c.code)} ${String(c.subclass)}`,
        totalStudents: s.students.filter((st) => (st.class as Rec | undefined)?._id === c._id).length,
      })),
      genderDistribution: [],
      feesByTerm: [],
      expensesByTerm: [],
      topStudentsByTerm: [],
    },
  };
}

const pathOf = (config: InternalAxiosRequestConfig) => {
  const url = config.url ?? '';
  const at = url.indexOf('?');
  return at === -1 ? url : url.slice(0, at);
};

function queryOf(config: InternalAxiosRequestConfig): Rec {
  const url = config.url ?? '';
  const inUrl = url.includes('?') ? Object.fromEntries(new URLSearchParams(url.slice(url.indexOf('?') + 1))) : {};
  return { ...inUrl, ...((config.params as Rec | undefined) ?? {}) };
}

function page(list: Rec[], query: Rec): { items: Rec[]; pagination: Rec } {
  const limit = Number(query.limit) > 0 ? Number(query.limit) : list.length || 1;
  const at = Number(query.page) > 1 ? Number(query.page) : 1;
  const items = list.slice((at - 1) * limit, at * limit);
  return {
    items,
    pagination: { page: at, limit, totalItems: list.length, totalPages: Math.ceil(list.length / limit) },
  };
}

function bodyOf(config: InternalAxiosRequestConfig): unknown {
  if (typeof config.data !== 'string') return config.data ?? {};
  try {
    return JSON.parse(config.data) as unknown;
  } catch {
    return {};
  }
}

const text = (v: unknown) => (typeof v === 'string' ? v.trim() : '');

function newStudent(s: School, body: Rec, n: number): Rec {
  const cls = s.classes.find((c) => c._id === body.class) ?? s.classes[0];
  return {
    _id: `demo-student-new-${n}`,
    firstName: text(body.firstName),
    middleName: text(body.middleName),
    lastName: text(body.lastName),
    registrationNumber: text(body.registrationNumber) || `ZDA/2025/N${n}`,
    gender: text(body.gender) || 'male',
    status: 'active',
    class: cls,
    section: s.section,
    nextOfKin: { fullName: text(body.nextOfKinFullname), phoneNumber: text(body.nextOfKinPhoneNumber) },
  };
}

/** A transport for the API client that answers from a fresh demonstration school. */
export function demoTransport(): AxiosAdapter {
  const s = buildSchool();
  let made = 0;

  const read = (path: string, query: Rec): Rec => {
    switch (path) {
      case '/schools/dashboard/overview':
        return { data: overview(s) };
      case '/schools/director/school':
        return { data: s.school };
      case '/staff/last-term-session':
        return { data: { session: s.session.session, term: '1st Term' } };
      case '/student': {
        const { items, pagination } = page(s.students, query);
        return { students: items, pagination, data: pagination };
      }
      case '/class':
        return { data: [{ _id: s.section._id, name: s.section.name, classes: s.classes }] };
      case '/session':
        return { sessions: [s.session], data: [s.session] };
      case '/term':
        return { terms: s.terms, data: s.terms };
      case '/section':
        return { sections: [s.section], data: [s.section] };
      case '/staff': {
        const { items, pagination } = page(s.staff, query);
        return { staffMembers: items, pagination, data: pagination };
      }
      case '/school-settings':
        return { data: { school: SCHOOL_ID, noOfCa: 2 } };
      default:
        return { data: [] };
    }
  };

  const write = (method: string, path: string, query: Rec, body: unknown): Rec => {
    const record = (body && typeof body === 'object' && !Array.isArray(body) ? body : {}) as Rec;
    const password = () => `Demo-${String(1000 + made)}`;
    if (method === 'POST' && path === '/student/create') {
      const student = newStudent(s, record, ++made);
      s.students.push(student);
      return {
        message: 'Student created in the demonstration school',
        temporaryPassword: password(),
        emailSent: false,
        student,
        data: student,
      };
    }
    if (method === 'POST' && path === '/student/bulk-create' && Array.isArray(body)) {
      const credentials = (body as Rec[]).map((row) => {
        const student = newStudent(s, row, ++made);
        s.students.push(student);
        return {
          name: `${text(student.firstName)} ${text(student.lastName)}`,
          registrationNumber: student.registrationNumber,
          temporaryPassword: password(),
          emailSent: false,
        };
      });
      return {
        message: 'Students admitted in the demonstration school',
        createdCount: credentials.length,
        credentials,
      };
    }
    const id = path.split('/').pop();
    const student = s.students.find((st) => st._id === id);
    if (method === 'PUT' && path.startsWith('/student/update/') && student) {
      for (const field of ['firstName', 'lastName', 'middleName', 'gender'])
        if (typeof record[field] === 'string') student[field] = text(record[field]);
      return { message: 'Student updated in the demonstration school' };
    }
    if (method === 'PATCH' && path.startsWith('/student/deactivate/') && student) {
      student.status = query.status === 'active' ? 'active' : 'inactive';
      return { message: 'Status changed in the demonstration school' };
    }
    return { message: 'Saved in the demonstration school only.' };
  };

  return async (config) => {
    const method = (config.method ?? 'get').toUpperCase();
    const path = pathOf(config);
    const query = queryOf(config);
    const data = method === 'GET' ? read(path, query) : write(method, path, query, bodyOf(config));
    // Answers copy the data, so a screen that changes what it was given does not change the school.
    const response: AxiosResponse = {
      data: JSON.parse(JSON.stringify(data)) as unknown,
      status: 200,
      statusText: 'OK (demonstration)',
      headers: { 'x-zenlora-demo': '1' },
      config,
    };
    return response;
  };
}
