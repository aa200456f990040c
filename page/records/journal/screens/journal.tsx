/*
 * The journal screen: the owner's exception list, all entries (the last
 * 500, newest first) and the approvals, with the chain's state on top. A
 * broken chain is shown, never hidden: the till keeps working, but the
 * owner must see it.
 */
import { useEffect, useState } from 'preact/hooks';
import { subscribe } from '../../../data/bus';
import { journal, type JournalEntry, type VerifyResult } from '../../../data/journal';
import { approvals } from '../../../data/journal_approvals';
import { isCollection } from '../../../data/collections';
import { dateTimeText, formatNumber, iso } from '../../../kit/format';
import { can, effectiveUser } from '../../staff';
import { exportText } from '../export';
import { collName, entrySentence } from '../sentence';
import { tt } from '../tt';
import { ApprovalsScreen } from './approvals';
import './journal.css';

const SHOWN = 500;

/** The label of an entry type: its own text, else the collection operation, else the type itself. */
export function typeLabel(type: string): string {
  const own = tt('journal.type.' + type);
  if (own !== 'journal.type.' + type) return own;
  const m = /^([A-Za-z]+)\.(create|update|void)$/.exec(type);
  if (m && isCollection(m[1])) {
    return tt('journal.op.' + m[2], { coll: collName(m[1]) });
  }
  return iso(type);
}

function amountOf(e: JournalEntry): string {
  const v = e.payload?.amount ?? e.payload?.total;
  const n = Number(v);
  return v === null || v === undefined || !Number.isFinite(n) ? '' : iso(formatNumber(n));
}

function ChainBanner(props: { chain: VerifyResult | null; pending: number }) {
  const c = props.chain;
  return (
    <div class="row">
      {c === null ? <span class="muted">{tt('journal.checking')}</span> : c.ok ? (
        <div class="chain ok grow" data-testid="chain-ok">{tt('journal.chainOk', { n: c.length })}</div>
      ) : (
        <div class="chain bad grow" role="alert" data-testid="chain-bad">
          {tt('journal.tampered')} — {tt('journal.reason.' + c.reason, { n: c.expected ?? c.length })} · {tt('journal.brokenAt', { n: c.brokenAt })}
        </div>
      )}
      {props.pending > 0 ? <span class="sev pending">{tt('journal.pending', { n: props.pending })}</span> : null}
    </div>
  );
}

function EntriesTable(props: { rows: JournalEntry[]; exceptions: boolean }) {
  if (props.rows.length === 0) {
    return props.exceptions
      ? <p class="notice" role="status" data-testid="no-exceptions">{tt('journal.noExceptions')}</p>
      : <p class="muted">{tt('journal.empty')}</p>;
  }
  return (
    <div class="card st-scroll" style={{ padding: 0 }}>
      <table class="st-table" data-testid="journal-table">
        <thead><tr>
          <th>{tt('journal.time')}</th><th>{tt('journal.who')}</th><th>{tt('journal.what')}</th>
          <th class="num">{tt('journal.amount')}</th><th>{tt('journal.severity')}</th>
        </tr></thead>
        <tbody>
          {props.rows.map((e) => (
            <tr key={e.seq} data-seq={e.seq}>
              <td class="num">{dateTimeText(e.at)}</td>
              <td>{e.userName ?? e.userId ?? '—'}</td>
              <td title={typeLabel(e.type)}>{entrySentence(e)}</td>
              <td class="num">{amountOf(e)}</td>
              <td><span class={'sev' + (e.severity === 'info' ? '' : ' warn')}>{tt('journal.severity.' + e.severity)}</span></td>
            </tr>
          ))}
        </tbody>
      </table>
    </div>
  );
}

async function copy(text: string): Promise<boolean> {
  try {
    await navigator.clipboard.writeText(text);
    return true;
  } catch {
    const ta = document.createElement('textarea');
    ta.value = text;
    document.body.appendChild(ta);
    ta.select();
    const ok = document.execCommand('copy');
    ta.remove();
    return ok;
  }
}

export function JournalScreen() {
  const [tab, setTab] = useState<'exceptions' | 'all' | 'approvals'>('exceptions');
  const [rows, setRows] = useState<JournalEntry[]>([]);
  const [chain, setChain] = useState<VerifyResult | null>(null);
  const [pending, setPending] = useState(0);
  const [note, setNote] = useState<string | null>(null);
  const user = effectiveUser();

  useEffect(() => {
    let alive = true;
    // Opening the screen checks the whole chain; rehashing a long journal
    // takes seconds, so the rows show first, and each later entry while the
    // screen is open is checked the cheap way (the new tail against what
    // was found sound) instead of rehashing everything again.
    const load = async (full: boolean) => {
      const list = tab === 'exceptions' ? await journal.exceptions() : (await journal.list({ limit: SHOWN })).reverse();
      if (!alive) return;
      setRows(tab === 'exceptions' ? list.slice(0, SHOWN) : list);
      const [v, p] = await Promise.all([full ? journal.verify() : journal.check(), approvals.pending()]);
      if (!alive) return;
      setChain(v);
      setPending(p.length);
    };
    void load(true).catch(() => {});
    const off = subscribe(['journal', 'approvals'], () => void load(false).catch(() => {}));
    return () => { alive = false; off(); };
  }, [tab]);

  return (
    <div class="section" data-testid="journal-screen">
      <ChainBanner chain={chain} pending={pending} />
      <div class="row">
        <nav class="tabs grow">
          {(['exceptions', 'all', 'approvals'] as const).map((k) => (
            <a key={k} href="#" aria-current={tab === k ? 'page' : undefined} data-testid={'tab-' + k}
              onClick={(e) => { e.preventDefault(); setTab(k); }}>
              {tt(k === 'exceptions' ? 'journal.tabExceptions' : k === 'all' ? 'journal.tabAll' : 'journal.tabApprovals')}
            </a>
          ))}
        </nav>
        {tab !== 'approvals' && can(user, 'journalExport') ? (
          <button type="button" class="btn" data-testid="journal-export" onClick={async () => {
            setNote((await copy(exportText(rows))) ? tt('journal.copied') : null);
          }}>{tt('journal.export')}</button>
        ) : null}
        {note ? <span class="muted" role="status">{note}</span> : null}
      </div>
      {tab === 'approvals' ? <ApprovalsScreen /> : <EntriesTable rows={rows} exceptions={tab === 'exceptions'} />}
    </div>
  );
}
