/*
 * The product mark, drawn by the frame's own screens (opening, first run,
 * sign-in stage). Shared controls live in page/kit.
 */
import type { SVGAttributes } from 'preact';

/** The product mark: a rounded tile with braces around a phone. */
export function Mark(props: SVGAttributes<SVGSVGElement>) {
  return (
    <svg viewBox="0 0 64 64" aria-hidden="true" {...props}>
      <defs>
        <linearGradient id="mk-g" x1="0" y1="0" x2="1" y2="1">
          <stop offset="0" stop-color="#4C86FF" />
          <stop offset="1" stop-color="#1B3FB8" />
        </linearGradient>
      </defs>
      <g class="mark-shape">
        <rect x="2" y="2" width="60" height="60" rx="16" fill="url(#mk-g)" />
        <path d="M20 18c-4 0-5 2-5 5v5c0 2-1 4-4 4 3 0 4 2 4 4v5c0 3 1 5 5 5" fill="none" stroke="#fff" stroke-width="3.2" stroke-linecap="round" />
        <path d="M44 18c4 0 5 2 5 5v5c0 2 1 4 4 4-3 0-4 2-4 4v5c0 3-1 5-5 5" fill="none" stroke="#fff" stroke-width="3.2" stroke-linecap="round" />
        <rect x="25" y="16" width="14" height="32" rx="3.5" fill="none" stroke="#fff" stroke-width="3.2" />
        <path d="M30 42.5h4" stroke="#fff" stroke-width="3.2" stroke-linecap="round" />
      </g>
    </svg>
  );
}
