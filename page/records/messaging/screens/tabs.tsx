/*
 * The reminder sheet's tabs: the debts the customers screen lists, then
 * repairs ready to collect, instalments late or due within the week, and
 * warranties ending within the month. Each row's message is read before it
 * is sent: the send button hands it to the host's reminder dialog.
 */
import { useState } from 'preact/hooks';
import { Table, Tabs, dateText, iso, money, textsOf, useLoaded, type ReminderTabsProps } from '../../../kit';
import { loadMessages, messageLink, messageText, screenWords, shopName } from '../service';
import { MESSAGING_TEXTS } from '../texts';
import type { MessageRow, MessageTab } from '../types';

const tx = textsOf(MESSAGING_TEXTS);

type Tab = 'debts' | MessageTab;

function when(r: MessageRow): string {
  if (r.tab === 'instalments' && r.days > 0) return tx('msg.late', { days: r.days });
  if (r.tab === 'warranties') return tx('msg.daysLeft', { days: r.days });
  return dateText(r.at);
}

export function ReminderTabs(props: ReminderTabsProps) {
  const [tab, setTab] = useState<Tab>('debts');
  const loaded = useLoaded(['repairs', 'instalments', 'instalmentPays', 'warranties', 'customers'], () => loadMessages());
  const rows = tab === 'debts' ? [] : loaded.value?.[tab] ?? [];
  const count = (k: MessageTab) => loaded.value ? ' (' + iso(loaded.value[k].length) + ')' : '';
  const send = (r: MessageRow) => {
    const text = messageText(r, shopName(), screenWords);
    props.onSend({ name: r.name || tx('msg.noName'), text, link: messageLink(r, text) });
  };
  return (
    <div class="msg-tabs" data-testid="reminder-tabs">
      <Tabs value={tab} onChange={setTab} tabs={[
        ['debts', tx('msg.tab.debts')],
        ['ready', tx('msg.tab.ready') + count('ready')],
        ['instalments', tx('msg.tab.instalments') + count('instalments')],
        ['warranties', tx('msg.tab.warranties') + count('warranties')],
      ]} />
      {tab === 'debts' ? props.debts : (
        <Table rows={rows} rowKey={(r) => r.id} empty={tx('msg.none')} testId={'msg-' + tab} columns={[
          { id: 'name', label: tx('msg.col.name'), cell: (r) => r.name || tx('msg.noName') },
          { id: 'about', label: tx('msg.col.about'), cell: (r) => r.about },
          { id: 'when', label: tx('msg.col.when'), cell: when },
          ...(tab === 'instalments' ? [{ id: 'amount', label: tx('msg.col.amount'), num: true, cell: (r: MessageRow) => money(r.amount) }] : []),
          { id: 'send', label: '', cell: (r) => r.number
            ? <button type="button" class="btn" data-testid={'msg-send-' + r.id} onClick={() => send(r)}>{tx('msg.send')}</button>
            : <span class="muted">{tx('msg.noPhone')}</span> },
        ]} />
      )}
    </div>
  );
}
