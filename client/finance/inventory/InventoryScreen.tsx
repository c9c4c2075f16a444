// Inventory: the school's register of property in stock, its value and low stock over the whole
// register, and deliveries (restock) and hand-outs (issue) recorded as movements.
import { AlertTriangle, Boxes, Package, PackageX, Pencil, Plus, Trash2, Wallet } from 'lucide-react';
import { useMemo, useReducer } from 'react';
import {
  Button,
  Card,
  describeRequestError,
  EmptyState,
  ErrorBanner,
  LoadingPanel,
  nairaSign,
  Notice,
  OfflineDataBanner,
  PageFrame,
  PageHeader,
  SearchBox,
  StatCard,
  ToneBadge,
  useMayDo,
  useWholeList,
  TableHead,
  iconButtonClass,
} from '../../workspace/kit';
import { DeleteDialog } from './DeleteDialog';
import { ItemDialog } from './ItemDialog';
import { MovementDialog } from './MovementDialog';
import type { SavedItem } from './useItemWrite';
import {
  INVENTORY_LIST,
  inventoryFigures,
  pickItems,
  searchItems,
  statusLabel,
  statusTone,
  TEXTS,
  unitOf,
  valueOf,
  type InventoryItem,
} from './rules';

type Dialog = { kind: 'create' } | { kind: 'edit' | 'restock' | 'issue' | 'delete'; item: InventoryItem } | null;

interface View {
  search: string;
  dialog: Dialog;
  notice: string | null;
}
const reduce = (s: View, change: Partial<View>): View => ({ ...s, ...change });

export function InventoryScreen() {
  const [ui, set] = useReducer(reduce, { search: '', dialog: null, notice: null });
  const list = useWholeList(INVENTORY_LIST.url, INVENTORY_LIST.params, pickItems);
  const may = useMayDo();
  const items = list.items;
  const figures = inventoryFigures(items);
  const shown = useMemo(() => searchItems(items, ui.search), [items, ui.search]);
  const error = list.error ? describeRequestError(list.error, TEXTS.failedLoad) : null;

  const afterWrite = (report: SavedItem) => {
    set({ dialog: null, notice: report.notice });
    // A queued write leaves the list as it was: the offline copy does not know of it yet.
    if (!report.queued) void list.reload({ silent: true });
  };

  return (
    <PageFrame>
      <div data-testid="inventory-screen" className="contents">
        <PageHeader
          icon={Package}
          title="Inventory"
          subtitle="Textbooks, uniforms, lab equipment and other school property"
          actions={
            may('inventory.create') && (
              <Button
                tone="primary"
                icon={<Plus className="h-4 w-4" aria-hidden="true" />}
                onClick={() => set({ dialog: { kind: 'create' } })}
              >
                Add item
              </Button>
            )
          }
        />

        <OfflineDataBanner show={list.fromOfflineCache} cachedAt={list.cachedAt} />
        <Notice message={ui.notice} onClose={() => set({ notice: null })} />
        <ErrorBanner message={error} />

        <div className="grid gap-4 sm:grid-cols-2 xl:grid-cols-4">
          <StatCard icon={Boxes} label="Items tracked" figure={figures.items} testId="inventory-items" />
          <StatCard icon={Wallet} label="Total value" figure={nairaSign(figures.totalValue)} testId="inventory-value" />
          <StatCard icon={AlertTriangle} label="Low stock" figure={figures.low} testId="inventory-low" />
          <StatCard icon={PackageX} label="Out of stock" figure={figures.out} testId="inventory-out" />
        </div>

        <Card>
          <div className="border-b border-line px-4 py-3">
            <SearchBox
              className="max-w-md"
              placeholder="Search item or location…"
              value={ui.search}
              onChange={(v) => set({ search: v })}
            />
          </div>
          {list.loading && items.length === 0 ? (
            <LoadingPanel label="Loading inventory…" />
          ) : shown.length === 0 ? (
            <EmptyState icon={Package} title={TEXTS.noItems} description={TEXTS.noItemsHint} />
          ) : (
            <div className="overflow-x-auto">
              <table className="w-full text-left text-sm" data-testid="inventory-table">
                <TableHead columns={['Item', 'Category', 'In stock', 'Value', 'Location', 'Status', 'Actions']} />
                <tbody>
                  {shown.map((it) => (
                    <tr key={it._id} className="border-t border-line">
                      <td className="px-4 py-3 font-medium text-ink-dark">{it.itemName}</td>
                      <td className="px-4 py-3">{it.category}</td>
                      <td className="px-4 py-3 whitespace-nowrap">{`${it.quantity ?? 0} ${unitOf(it)}`}</td>
                      <td className="px-4 py-3">{nairaSign(valueOf(it))}</td>
                      <td className="px-4 py-3">{it.location || '—'}</td>
                      <td className="px-4 py-3">
                        <ToneBadge tone={statusTone(it.status)}>{statusLabel(it.status)}</ToneBadge>
                      </td>
                      <td className="px-4 py-3">
                        <div className="flex items-center gap-1">
                          {may('inventory.restock') && (
                            <Button
                              className="px-3 py-1 text-xs"
                              onClick={() => set({ dialog: { kind: 'restock', item: it } })}
                            >
                              Restock
                            </Button>
                          )}
                          {may('inventory.issue') && (
                            <Button
                              className="px-3 py-1 text-xs"
                              disabled={(it.quantity ?? 0) <= 0}
                              onClick={() => set({ dialog: { kind: 'issue', item: it } })}
                            >
                              Issue
                            </Button>
                          )}
                          {may('inventory.update') && (
                            <button
                              type="button"
                              className={iconButtonClass}
                              title="Edit"
                              aria-label="Edit"
                              onClick={() => set({ dialog: { kind: 'edit', item: it } })}
                            >
                              <Pencil className="h-4 w-4" aria-hidden="true" />
                            </button>
                          )}
                          {may('inventory.delete') && (
                            <button
                              type="button"
                              className={iconButtonClass}
                              title="Delete"
                              aria-label="Delete"
                              onClick={() => set({ dialog: { kind: 'delete', item: it } })}
                            >
                              <Trash2 className="h-4 w-4" aria-hidden="true" />
                            </button>
                          )}
                        </div>
                      </td>
                    </tr>
                  ))}
                </tbody>
              </table>
            </div>
          )}
        </Card>

        {(ui.dialog?.kind === 'create' || ui.dialog?.kind === 'edit') && (
          <ItemDialog
            item={ui.dialog.kind === 'edit' ? ui.dialog.item : null}
            onClose={() => set({ dialog: null })}
            onSaved={afterWrite}
          />
        )}
        {(ui.dialog?.kind === 'restock' || ui.dialog?.kind === 'issue') && (
          <MovementDialog
            kind={ui.dialog.kind}
            item={ui.dialog.item}
            countMayBeOld={list.fromOfflineCache}
            onClose={() => set({ dialog: null })}
            onSaved={afterWrite}
          />
        )}
        {ui.dialog?.kind === 'delete' && (
          <DeleteDialog item={ui.dialog.item} onClose={() => set({ dialog: null })} onDeleted={afterWrite} />
        )}
      </div>
    </PageFrame>
  );
}
