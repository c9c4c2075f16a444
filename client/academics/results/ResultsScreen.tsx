// The assessment book. With a `subjectClassId` in the active tab's params it is that allocation's
// score sheet; without one, the generated results with their report cards, comments and printing.
import { FileText, GraduationCap, Sparkles } from 'lucide-react';
import { useEffect, useMemo, useState } from 'react';
import { authStore } from '../../core/authStore';
import { schoolStore } from '../../core/schoolStore';
import {
  Button,
  Card,
  EmptyState,
  ErrorBanner,
  LoadingPanel,
  mayDo,
  OfflineDataBanner,
  PageFrame,
  PageHeader,
  useLatestLoad,
  type ScreenProps,
  TableHead,
  RefreshButton,
} from '../../workspace/kit';
import { loadResults, resultsLoadError } from './book';
import { GenerateDialog } from './GenerateDialog';
import { ClassPickerDialog, ClassReportCardsDialog, ReportCardDialog } from './ReportCardDialogs';
import { groupOfRow, groupResults, schoolNameFor, TEXTS, type CommentForm } from './rules';
import { ScoreSheet } from './ScoreSheet';

export function ResultsScreen({ tabId, params }: ScreenProps) {
  // Settings carry noOfCa and the grading scale; a failure keeps what the context holds.
  useEffect(() => {
    void schoolStore
      .getState()
      .fetchSettings()
      .catch(() => undefined);
  }, []);
  const subjectClassId = typeof params?.subjectClassId === 'string' ? params.subjectClassId : '';
  if (subjectClassId) return <ScoreSheet key={subjectClassId} subjectClassId={subjectClassId} tabId={tabId} />;
  return <ResultsList />;
}

type Open =
  | { kind: 'card'; resultId: string }
  | { kind: 'class'; key: string }
  | { kind: 'picker' }
  | { kind: 'generate' }
  | null;

function ResultsList() {
  const user = authStore((s) => s.user);
  const manager = mayDo(user, 'results.generate');
  const offline = schoolStore((s) => s.isOfflineMode);
  const list = useLatestLoad('results', (signal) => loadResults(signal));
  const [open, setOpen] = useState<Open>(null);
  // Comments saved here, laid over the list until it is read again.
  const [saved, setSaved] = useState<Record<string, Partial<CommentForm>>>({});

  // Back online: read the list again quietly.
  const { reload } = list;
  useEffect(() => {
    if (!offline) void reload({ silent: true });
  }, [offline, reload]);

  const rows = useMemo(
    () =>
      (list.data?.rows ?? []).map((r) => {
        const id = r.raw.resultId;
        return id && saved[id] ? { ...r, raw: { ...r.raw, ...saved[id] } } : r;
      }),
    [list.data, saved],
  );
  const groups = useMemo(() => groupResults(rows), [rows]);
  const byId = (id: string) => rows.find((r) => r.raw.resultId === id)?.raw;
  const onSaved = (resultId: string, sent: Partial<CommentForm>) =>
    setSaved((s) => ({ ...s, [resultId]: { ...s[resultId], ...sent } }));
  const card = { manager, onSaved };

  const shownCard = open?.kind === 'card' ? byId(open.resultId) : undefined;
  const shownGroup = open?.kind === 'class' ? groups.find((g) => g.key === open.key) : undefined;
  const error = list.error ? resultsLoadError(list.error) : null;

  return (
    <PageFrame>
      <div data-testid="results-screen" className="contents">
        <PageHeader
          icon={GraduationCap}
          title="Results & Report Cards"
          subtitle="Open a subject's score sheet from Subjects → Teacher Allocations to enter scores."
          actions={
            <>
              <Button
                icon={<FileText className="h-4 w-4" aria-hidden="true" />}
                disabled={groups.length === 0}
                onClick={() => setOpen({ kind: 'picker' })}
              >
                Class report cards
              </Button>
              {manager && (
                <Button
                  tone="primary"
                  icon={<Sparkles className="h-4 w-4" aria-hidden="true" />}
                  onClick={() => setOpen({ kind: 'generate' })}
                >
                  Generate Result
                </Button>
              )}
              <RefreshButton label="Refresh" onClick={() => void list.reload()} spinning={list.loading} />
            </>
          }
        />
        {list.data && <OfflineDataBanner show={list.data.fromOfflineCache} cachedAt={list.data.cachedAt} />}
        <ErrorBanner message={error} />
        <Card>
          {list.loading ? (
            <LoadingPanel label={TEXTS.loadingResults} />
          ) : error ? null : rows.length === 0 ? (
            <EmptyState title={TEXTS.noResults} description={TEXTS.noResultsHint} />
          ) : (
            <div className="overflow-x-auto">
              <table className="w-full text-left text-sm" data-testid="results-table">
                <TableHead
                  columns={[
                    'Section',
                    'Result Ref',
                    'Student',
                    'Class',
                    'Session / Term',
                    'Average',
                    'Position',
                    'Action',
                  ]}
                />
                <tbody>
                  {rows.map((r, i) => (
                    <tr key={r.raw.resultId ?? i} className="border-t border-line">
                      <td className="px-4 py-3">{r.section}</td>
                      <td className="px-4 py-3 font-mono text-xs">{r.resultReference}</td>
                      <td className="px-4 py-3">
                        <p className="font-semibold text-ink-dark">{r.studentName}</p>
                        <p className="text-xs text-ink-muted">{r.registrationNumber}</p>
                      </td>
                      <td className="px-4 py-3">{r.classCode}</td>
                      <td className="px-4 py-3">{`${r.session} / ${r.term}`}</td>
                      <td className="px-4 py-3">{`${r.average.toFixed(1)}%`}</td>
                      <td className="px-4 py-3">{r.position ?? '—'}</td>
                      <td className="px-4 py-3">
                        <div className="flex gap-2">
                          <Button
                            className="px-3 py-1"
                            disabled={!r.raw.resultId}
                            onClick={() => r.raw.resultId && setOpen({ kind: 'card', resultId: r.raw.resultId })}
                          >
                            View
                          </Button>
                          <Button
                            className="px-3 py-1"
                            title="All report cards for this class"
                            onClick={() => {
                              const g = groupOfRow(groups, r);
                              if (g) setOpen({ kind: 'class', key: g.key });
                            }}
                          >
                            Class
                          </Button>
                        </div>
                      </td>
                    </tr>
                  ))}
                </tbody>
              </table>
            </div>
          )}
        </Card>

        {shownCard && (
          <ReportCardDialog
            result={shownCard}
            schoolName={schoolNameFor(user?.school, shownCard)}
            onClose={() => setOpen(null)}
            {...card}
          />
        )}
        {shownGroup && (
          <ClassReportCardsDialog
            group={shownGroup}
            schoolName={schoolNameFor(user?.school, shownGroup.rows[0])}
            onClose={() => setOpen(null)}
            {...card}
          />
        )}
        {open?.kind === 'picker' && (
          <ClassPickerDialog
            groups={groups}
            onClose={() => setOpen(null)}
            onPick={(g) => setOpen({ kind: 'class', key: g.key })}
          />
        )}
        {open?.kind === 'generate' && (
          <GenerateDialog onClose={() => setOpen(null)} onGenerated={() => void list.reload({ silent: true })} />
        )}
      </div>
    </PageFrame>
  );
}
