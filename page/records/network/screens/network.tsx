/*
 * The network settings screen: the shop's card (made once, given as a
 * file), taking a supplier's card into a company (asking before a key is
 * replaced), the keys each company holds, the relay line with its queue,
 * and the recovery file that moves the identity to another till.
 */
import { useEffect, useState } from 'preact/hooks';
import { readSettings } from '../../../data/settings';
import { services } from '../../../data/services';
import { Dialog, Field, dateTimeText, safeFileName, saveTextFile, useLoaded } from '../../../kit';
import { canSealRecovery, docFileText, network, supplierInbox } from '../index';
import { viewCrypto } from '../keys';
import type { Card, Identity, RecoveryFile, RelayStatus } from '../types';
import { FilePick, NoticeLine, currentContext, tx, type Notice } from './shared';

interface CompanyRow { id: string; name: string; publicKey?: string; boxKey?: string; voidedAt?: unknown }

const shopBase = () => readSettings().shopName?.trim() || tx('net.card');

/** What a company can do on the network with the keys it holds. */
export function keyState(c: { publicKey?: unknown; boxKey?: unknown }): 'canRelay' | 'canVerify' | 'noKeys' {
  if (c.publicKey && c.boxKey) return 'canRelay';
  return c.publicKey ? 'canVerify' : 'noKeys';
}

export function NetworkScreen() {
  const [id, setId] = useState<Identity | null | undefined>(undefined);
  const [notice, setNotice] = useState<Notice>(null);
  const companies = (useLoaded(['companies'], () => services.companies.list()).value ?? []) as CompanyRow[];
  const crypto = viewCrypto() !== null;
  const reloadId = () => network().loadIdentity().then(setId, () => setId(null));
  useEffect(() => { void reloadId(); }, []);

  const make = async () => {
    const made = await network().ensureIdentity();
    setId(made);
    setNotice(made ? { tone: 'good', text: tx('net.made') } : { tone: 'bad', text: tx('net.noCrypto') });
  };
  const give = async () => {
    const card = await network().makeCard(readSettings().shopName ?? '');
    if (card) saveTextFile(safeFileName(shopBase() + '-card.json'), docFileText(card));
  };

  return (
    <div class="section net-screen" data-testid="network-screen">
      <NoticeLine notice={notice} />
      <div class="net-grid">
        <section class="card" data-testid="net-card">
          <h2>{tx('net.card')}</h2>
          {!crypto ? <p class="net-bad" data-testid="net-nocrypto">{tx('net.noCrypto')}</p>
            : id === undefined ? null
            : id ? (
              <>
                <p>{tx('net.address')}: <span class="net-addr" data-testid="net-address">{id.address}</span></p>
                <div class="row"><button type="button" class="btn primary" data-testid="net-give" onClick={give}>{tx('net.giveCard')}</button></div>
              </>
            ) : (
              <>
                <p class="muted">{tx('net.makeHint')}</p>
                <div class="row"><button type="button" class="btn primary" data-testid="net-make" onClick={make}>{tx('net.make')}</button></div>
              </>
            )}
        </section>
        <TakeCard companies={companies.filter((c) => !c.voidedAt)} onNotice={setNotice} />
        <RelayLine hasIdentity={!!id} onNotice={setNotice} />
        <Recovery id={id ?? null} onNotice={setNotice} onRestored={reloadId} />
        <section class="card net-keys-card" data-testid="net-keys">
          <h2>{tx('net.keys')}</h2>
          {companies.length === 0 ? <p class="muted">{tx('net.noCompanies')}</p> : (
            <ul class="net-keys">
              {companies.filter((c) => !c.voidedAt).map((c) => {
                const s = keyState(c);
                return (
                  <li key={c.id} data-testid={'net-key-' + c.id}>
                    <span>{c.name}</span>
                    <span class={s === 'canRelay' ? 'net-good' : s === 'canVerify' ? 'net-warn' : 'muted'}>{tx('net.' + s)}</span>
                  </li>
                );
              })}
            </ul>
          )}
        </section>
      </div>
    </div>
  );
}

function TakeCard(props: { companies: CompanyRow[]; onNotice: (n: Notice) => void }) {
  const [companyId, setCompanyId] = useState('');
  const [pending, setPending] = useState<{ company: CompanyRow; card: Card } | null>(null);
  const chosen = props.companies.find((c) => c.id === companyId) ?? props.companies[0] ?? null;

  const take = async (company: CompanyRow, card: Card) => {
    try {
      await services.companies.update(company.id, { publicKey: card.publicKey, boxKey: card.boxKey }, currentContext());
      props.onNotice({ tone: 'good', text: tx('net.cardTaken', { name: company.name }) });
    } catch (e) {
      props.onNotice({ tone: 'bad', text: String(e instanceof Error && e.message.startsWith('FORBIDDEN') ? tx('po.err.FORBIDDEN') : e) });
    }
  };
  const onText = async (text: string) => {
    if (!chosen) return;
    const r = await network().readCard(text);
    if (!r.ok) { props.onNotice({ tone: 'bad', text: tx('net.err.' + r.reason) }); return; }
    if (chosen.publicKey && chosen.publicKey !== r.card.publicKey) setPending({ company: chosen, card: r.card });
    else await take(chosen, r.card);
  };

  return (
    <section class="card" data-testid="net-take">
      <h2>{tx('net.takeCard')}</h2>
      {props.companies.length === 0 ? <p class="muted">{tx('net.noCompanies')}</p> : (
        <>
          <Field label={tx('net.pickCompany')}>
            <select class="input" data-testid="net-company" value={chosen?.id ?? ''} onChange={(e) => setCompanyId((e.target as HTMLSelectElement).value)}>
              {props.companies.map((c) => <option key={c.id} value={c.id}>{c.name}</option>)}
            </select>
          </Field>
          <div class="row"><FilePick label={tx('net.pickFile')} testId="net-card-file" onText={onText} /></div>
        </>
      )}
      {pending ? (
        <Dialog title={tx('net.rekeyTitle', { name: pending.company.name })} onClose={() => setPending(null)} testId="net-rekey"
          actions={<>
            <button type="button" class="btn" onClick={() => setPending(null)}>{tx('net.close')}</button>
            <button type="button" class="btn danger" data-testid="net-rekey-yes" onClick={async () => { const p = pending; setPending(null); await take(p.company, p.card); }}>{tx('net.rekeyYes')}</button>
          </>}>
          <p>{tx('net.rekeyMsg')}</p>
          <ul><li>{tx('net.rekeyC1')}</li><li>{tx('net.rekeyC2')}</li></ul>
        </Dialog>
      ) : null}
    </section>
  );
}

function RelayLine(props: { hasIdentity: boolean; onNotice: (n: Notice) => void }) {
  const [status, setStatus] = useState<RelayStatus | null>(null);
  const [busy, setBusy] = useState(false);
  const refresh = () => network().relayStatus().then(setStatus, () => {});
  useEffect(() => { void refresh(); }, []);
  const run = async (fn: () => Promise<Notice>) => {
    setBusy(true);
    try { props.onNotice(await fn()); } finally { setBusy(false); void refresh(); }
  };
  const send = () => run(async () => {
    const r = await network().relaySend();
    return r.sent > 0 ? { tone: 'good', text: tx('net.sent', { n: r.sent }) } : { tone: r.state === 'unreachable' ? 'bad' : 'warn', text: tx('net.state.' + r.state) };
  });
  const collect = () => run(async () => {
    const inbox = supplierInbox();
    const r = await network().relayCollect({ handle: (doc, meta) => inbox.fileIncoming(doc, meta) });
    if (r.state !== 'sent') return { tone: 'bad', text: tx('net.state.' + r.state) };
    return r.filed > 0 ? { tone: 'good', text: tx('net.collected', { n: r.filed }) } : { tone: 'warn', text: tx('net.nothingWaiting') };
  });
  return (
    <section class="card" data-testid="net-relay">
      <h2>{tx('net.relay')}</h2>
      {status && !status.configured ? (
        <>
          <p class="muted" data-testid="net-off">{tx('net.offBuild')}</p>
          <p data-testid="net-state">{tx('net.state.off')}</p>
        </>
      ) : null}
      {status ? <p data-testid="net-queued">{tx('net.queued', { n: status.queued })}{status.oldest ? ' · ' + dateTimeText(status.oldest) : ''}</p> : null}
      {status?.lastError ? <p class="net-warn" data-testid="net-last-error">{tx('net.lastError', { error: status.lastError })}</p> : null}
      {status?.configured ? (
        <div class="row">
          <button type="button" class="btn primary" data-testid="net-send" disabled={busy} onClick={send}>{tx('net.sendNow')}</button>
          <button type="button" class="btn" data-testid="net-collect" disabled={busy || !props.hasIdentity} onClick={collect}>{tx('net.collectNow')}</button>
        </div>
      ) : null}
      <p class="muted">{tx('net.neverWaits')}</p>
    </section>
  );
}

function Recovery(props: { id: Identity | null; onNotice: (n: Notice) => void; onRestored: () => void }) {
  const [saving, setSaving] = useState(false);
  const [opening, setOpening] = useState<RecoveryFile | null>(null);
  const [replace, setReplace] = useState<{ file: RecoveryFile; password: string; have: string; incoming: string } | null>(null);
  const able = canSealRecovery();

  const restore = async (file: RecoveryFile, password: string, rep: boolean) => {
    const r = await network().restoreRecovery(file, password, rep);
    if (r.ok) { props.onNotice({ tone: 'good', text: tx('net.restored') }); props.onRestored(); return; }
    if (r.reason === 'different') { setReplace({ file, password, have: r.have, incoming: r.incoming }); return; }
    props.onNotice({ tone: 'bad', text: tx('net.err.' + r.reason) });
  };
  return (
    <section class="card" data-testid="net-recovery">
      <h2>{tx('net.recovery')}</h2>
      <p class="muted">{tx('net.recoveryHint')} · {tx('net.recoveryArchive')}</p>
      {able ? (
        <div class="row">
          <button type="button" class="btn" data-testid="net-recovery-save" disabled={!props.id} onClick={() => setSaving(true)}>{tx('net.recoverySave')}</button>
          <FilePick label={tx('net.recoveryRestore')} testId="net-recovery-file" onText={(text) => {
            let f: unknown;
            try { f = JSON.parse(text); } catch { f = null; }
            if (!f || typeof f !== 'object' || (f as RecoveryFile).kind !== 'vorn.identity') props.onNotice({ tone: 'bad', text: tx('net.err.malformed') });
            else setOpening(f as RecoveryFile);
          }} />
        </div>
      ) : <p class="net-warn">{tx('net.err.unsupported')}</p>}
      {saving ? <PasswordDialog twice title={tx('net.recoverySave')} onClose={() => setSaving(false)} onPassword={async (pw) => {
        setSaving(false);
        const r = await network().saveRecovery(pw);
        if (!r.ok) { props.onNotice({ tone: 'bad', text: tx('net.err.' + r.reason) }); return; }
        saveTextFile(safeFileName(shopBase() + '-key.json'), docFileText(r.file));
        props.onNotice({ tone: 'good', text: tx('net.recoverySaved') });
      }} /> : null}
      {opening ? <PasswordDialog title={tx('net.passwordFor', { address: opening.address })} onClose={() => setOpening(null)} onPassword={async (pw) => {
        const f = opening;
        setOpening(null);
        await restore(f, pw, false);
      }} /> : null}
      {replace ? (
        <Dialog title={tx('net.replaceTitle')} onClose={() => setReplace(null)} testId="net-replace"
          actions={<>
            <button type="button" class="btn" onClick={() => setReplace(null)}>{tx('net.close')}</button>
            <button type="button" class="btn danger" data-testid="net-replace-yes" onClick={async () => { const r = replace; setReplace(null); await restore(r.file, r.password, true); }}>{tx('net.replaceYes')}</button>
          </>}>
          <p>{tx('net.replaceMsg', { have: replace.have, incoming: replace.incoming })}</p>
          <ul><li>{tx('net.replaceC1')}</li><li>{tx('net.replaceC2')}</li></ul>
        </Dialog>
      ) : null}
    </section>
  );
}

function PasswordDialog(props: { title: string; twice?: boolean; onClose: () => void; onPassword: (pw: string) => void }) {
  const [a, setA] = useState('');
  const [b, setB] = useState('');
  const [error, setError] = useState('');
  const submit = (e: Event) => {
    e.preventDefault();
    if (a.length < 8) { setError(tx('net.passwordShort')); return; }
    if (props.twice && a !== b) { setError(tx('net.passwordMismatch')); return; }
    props.onPassword(a);
  };
  return (
    <Dialog title={props.title} onClose={props.onClose} testId="net-password"
      actions={<>
        <button type="button" class="btn" onClick={props.onClose}>{tx('net.close')}</button>
        <button type="submit" form="net-pw-form" class="btn primary" data-testid="net-password-ok">{props.title}</button>
      </>}>
      <form id="net-pw-form" onSubmit={submit} class="net-screen">
        <Field label={tx('net.password')}><input class="input" type="password" autoFocus data-testid="net-password-1" value={a} onInput={(e) => setA((e.target as HTMLInputElement).value)} /></Field>
        {props.twice ? <Field label={tx('net.password2')}><input class="input" type="password" data-testid="net-password-2" value={b} onInput={(e) => setB((e.target as HTMLInputElement).value)} /></Field> : null}
        {props.twice ? <p class="muted">{tx('net.recoveryNoReset')}</p> : null}
        {error ? <p class="net-bad" role="alert" data-testid="net-password-error">{error}</p> : null}
      </form>
    </Dialog>
  );
}
