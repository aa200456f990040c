/*
 * The accountant's card on the report: the summary rows of the period with
 * their documents, the warning when invoices carry no cost, and the export.
 * Money out reads red, the derived totals stand apart, and what customers
 * owe (a balance today, not a figure of the period) sits last on its own.
 */
import { useState } from 'preact/hooks';
import { saveTextFile } from '../../../kit/file';
import { iso, money, textsOf } from '../../../kit/text';
import { booksCsv, booksFileName, rowTone, type BookDoc, type BookLine } from '../rules';
import { ACCOUNTING_TEXTS } from '../texts';

const tx = textsOf(ACCOUNTING_TEXTS);

export interface BooksData {
  from: string;
  to: string;
  lines: BookLine[];
  docs: BookDoc[];
}

export function BooksCard(props: { data: BooksData; shopName: string }) {
  const { data } = props;
  const [saved, setSaved] = useState<string | null>(null);
  const cogs = data.lines.find((l) => l.row === 'cogs');
  const exportFile = () => {
    const name = booksFileName(props.shopName, data.from, data.to);
    saveTextFile(name, booksCsv(data.lines, data.docs, data.from, (k) => tx(k)), 'text/csv;charset=utf-8');
    setSaved(name);
  };
  return (
    <section class="card rp-card rp-books" data-testid="report-books" aria-labelledby="rp-books-title">
      <div class="rp-card-head">
        <h2 id="rp-books-title">{tx('acct.title')}</h2>
        <span class="muted">{tx('acct.hint', { from: iso(data.from), to: iso(data.to) })}</span>
      </div>
      <table class="rp-books-table">
        <tbody>
          {data.lines.map((l) => (
            <tr key={l.row} class={'tone-' + rowTone(l)} data-row={l.row}>
              <th scope="row">{tx('acct.' + l.row)}</th>
              <td class="muted">{l.docs === null ? tx('acct.derived') : tx('acct.docs', { n: iso(l.docs) })}</td>
              <td class="num" data-testid={'books-' + l.row}>{money(l.amount)}</td>
            </tr>
          ))}
        </tbody>
      </table>
      {cogs && (cogs.unpriced ?? 0) > 0 ? (
        <p class="rp-warn" role="note" data-testid="books-unpriced">{tx('acct.unpriced', { n: iso(cogs.unpriced ?? 0) })}</p>
      ) : null}
      <div class="row">
        <button type="button" class="btn" data-testid="books-export" onClick={exportFile}>{tx('acct.export')}</button>
        {saved ? <span class="muted" role="status" data-testid="books-saved">{tx('acct.exported', { name: saved })}</span> : null}
      </div>
    </section>
  );
}
