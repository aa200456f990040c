/*
 * The customers module's public face: what other modules (the sale, repairs,
 * reports) may use. Everything else in this folder is its own business.
 */
export {
  planTerms, planSchedule, splitAmounts, addMonths, localDate, openOf,
  planRemaining, planPaid, planNext, planLateDays, planState, dueSoon, lateTotal, amountDueNow, reminderDue,
  reminderText, reminderLink, applyPayment, applyWaiver, shrinkPlan, debtFreeOfPlans,
  normalisePhone, phoneKey, phoneMatches, iraqiMobile, asciiDigits, waNumber, waNumberLoose, waLink,
  matchesCustomer, debtors, totalDebt, totalCredit, groupThousands,
  MAX_MONTHS, FIRST_DUE_MAX_DAYS,
  type TermsInput, type Terms, type ScheduleInput, type TextFn,
} from './rules';
export {
  createCustomersService, customersService, useCustomersService,
  type CustomersService, type CustomersDeps, type OpenPlanInput, type NewCustomer, type CustomerCard, type PlanTab,
  type PlanSummary, type ShopBits, type LinkResult,
} from './service';
export type { Customer, MoneyRecord, Plan, Instalment, PlanPayment, PlanState, DueNow, Markup, MarkupKind } from './types';
export { CUSTOMER_TEXTS } from './texts';
