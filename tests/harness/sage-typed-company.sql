-- A second company whose tables have the column types that the Sage driver
-- reports: money as double precision (floating values, with the sums and
-- fractions that floating arithmetic leaves), flags as smallint, and the
-- date an account was opened as varchar(10) text in dd/mm/yyyy, as the
-- driver gives it. Reached through the login sagetyped / letmein; currency
-- and the charts come from the common tables.
CREATE SCHEMA sagetyped;

CREATE TABLE sagetyped.sales_ledger (LIKE public.sales_ledger INCLUDING ALL);
ALTER TABLE sagetyped.sales_ledger
    ALTER COLUMN settlement_disc_rate TYPE double precision,
    ALTER COLUMN credit_limit TYPE double precision,
    ALTER COLUMN balance TYPE double precision,
    ALTER COLUMN date_account_opened TYPE varchar(10);
CREATE TABLE sagetyped.purchase_ledger (LIKE sagetyped.sales_ledger INCLUDING ALL);

CREATE TABLE sagetyped.nominal_ledger (LIKE public.nominal_ledger INCLUDING ALL);
ALTER TABLE sagetyped.nominal_ledger ALTER COLUMN balance TYPE double precision;

CREATE TABLE sagetyped.audit_split (LIKE public.audit_split INCLUDING ALL);
ALTER TABLE sagetyped.audit_split
    ALTER COLUMN net_amount TYPE double precision,
    ALTER COLUMN tax_amount TYPE double precision,
    ALTER COLUMN gross_amount TYPE double precision,
    ALTER COLUMN amount_paid TYPE double precision,
    ALTER COLUMN payment TYPE double precision,
    ALTER COLUMN outstanding TYPE double precision;

CREATE TABLE sagetyped.audit_journal (LIKE public.audit_journal INCLUDING ALL);
ALTER TABLE sagetyped.audit_journal ALTER COLUMN amount TYPE double precision;

CREATE TABLE sagetyped.audit_usage (LIKE public.audit_usage INCLUDING ALL);

-- Customers: a balance that is the sum 0.1 + 0.2, a third as a discount
-- rate, three invoices of 1049.99, a balance of negative zero (a credit
-- cleared to nothing), an account with NULLs everywhere. Names with
-- characters beyond ASCII that Windows-1252 has (one of them at 0x80..0x9F,
-- where it differs from Latin-1), as a driver without wide characters
-- delivers them.
INSERT INTO sagetyped.sales_ledger (account_ref, name, address_1, contact_name, def_tax_code,
    def_nom_code, code, country_code, currency, settlement_disc_rate, settlement_due_days,
    payment_due_days, credit_limit, account_on_hold, terms, date_account_opened, balance)
VALUES
    ('CAS001', 'Café Castle – Tea Rooms €', '3 Castle Hill', 'Cara Castle', 1, '4000', 'GBP', 'GB', 1,
     2.5, 7, 30, 3000, 0, '30 days', '01/04/2015', 0.1::float8 + 0.2::float8),
    ('DUN002', 'Dunmore Garden Centre', 'Dunmore Road', NULL, 1, '4000', 'GBP', 'GB', 1,
     1::float8 / 3, 10, 60, 3 * 1049.99::float8, 1, NULL, '31/01/2016', '-0'::float8),
    ('EMP003', 'Empty Account', NULL, NULL, NULL, NULL, 'EUR', 'IE', 2, NULL, NULL, NULL, NULL,
     0, NULL, NULL, NULL);

-- Suppliers: a credit limit of 1E20 (no limit), a balance that subtraction
-- leaves just short of -2500.3, a limit of fifteen digits and a balance of
-- sixteen.
INSERT INTO sagetyped.purchase_ledger (account_ref, name, address_1, def_tax_code, def_nom_code,
    code, country_code, currency, settlement_disc_rate, settlement_due_days, payment_due_days,
    credit_limit, account_on_hold, terms, date_account_opened, balance)
VALUES
    ('SUP101', 'Northern Timber', '8 Sawmill Yard', 1, '5000', 'GBP', 'GB', 1, 0, 0, 30, 1e20,
     0, 'Net 30', '15/09/2014', -2500.1::float8 - 0.2::float8),
    ('SUP102', 'Quayside Metals £', NULL, 1, '5000', 'USD', 'US', 3, 0.00001, 0, 60,
     123456789012345, 0, NULL, '29/02/2016', 1234567890123456);

-- Nominal accounts: the bounds of fixed notation (0.00001 and just below
-- it, fifteen and sixteen digits before the point), more digits than fifteen
-- significant ones, and tiny values of both signs.
INSERT INTO sagetyped.nominal_ledger VALUES
    ('0020', 'Plant and Machinery', 0, 0.00001),
    ('0040', 'Furniture and Fixtures', 0, 0.000009),
    ('1100', 'Debtors Control Account', 1, 2::float8 / 3),
    ('1200', 'Bank Current Account', 1, 12345.678901234567),
    ('2200', 'Sales Tax Control Account', 2, -1.5e-7),
    ('4000', 'Sales Type A', 3, -1e15),
    ('5000', 'Materials Purchased', 4, 999999999999999),
    ('9998', 'Rounding', NULL, 1e-300);

-- Transactions, one journal line each: an invoice of three at 29.99 with tax
-- at 20% of it, a credit of zero net and -0.1 - 0.2 tax, a payment on
-- account, a bill with many decimals, a payment, a receipt, a journal of
-- 1E20 and a deleted invoice.
INSERT INTO sagetyped.audit_split (split_number, tran_number, type, date, account_ref, inv_ref,
    details, paid_flag, paid_status, net_amount, tax_amount, gross_amount, amount_paid, payment,
    outstanding, date_entered, deleted_flag, bank_code)
VALUES
    (1, 1, 'SI', '2016-01-05', 'CAS001', 'INV101', 'Afternoon teas', 'N', 'U',
     3 * 29.99::float8, 3 * 29.99::float8 * 0.2, 3 * 29.99::float8 * 1.2, 0, 0,
     3 * 29.99::float8 * 1.2, '2016-01-05 10:00:00', 0, '1200'),
    (2, 2, 'SC', '2016-01-06', 'DUN002', 'CRN7', 'Credit for breakage', 'N', 'U', '-0'::float8,
     -0.1::float8 - 0.2::float8, -0.1::float8 - 0.2::float8, 0, 0, -0.3, '2016-01-06 00:00:00',
     0, '1200'),
    (3, 3, 'SA', '2016-01-07', 'DUN002', NULL, 'Payment on account', 'N', 'U', 0.01, 0, 0.01, 0,
     0, 0.01, '2016-01-07 09:00:00', 0, '1200'),
    (4, 4, 'PI', '2016-02-01', 'SUP101', 'T-55', 'Oak boards', 'N', 'U', 1234.5678,
     1234.5678::float8 * 0.2, 1234.5678::float8 * 1.2, 0, 0, 1234.5678::float8 * 1.2,
     '2016-02-01 08:30:00', 0, '1200'),
    (5, 5, 'PP', '2016-02-02', 'SUP101', NULL, 'Payment', 'Y', 'P', 0.3, 0, 0.3, 0.3, 0, 0,
     '2016-02-02 08:30:00', 0, '1210'),
    (6, 6, 'SR', '2016-01-20', 'CAS001', NULL, 'Receipt', 'Y', 'P', 107.964, 0, 107.964, 107.964,
     0, 0, '2016-01-20 16:45:30', 0, '1200'),
    (7, 7, 'JD', '2016-03-01', '0020', NULL, 'Revaluation', '-', '-', 1e20, 0, 1e20, 0, 0, 0,
     '2016-03-01 00:00:00', 0, NULL),
    (8, 8, 'SI', '2016-03-02', 'CAS001', 'INV102', 'Deleted invoice', 'N', 'U', 1.1, 0.22, 1.32,
     0, 0, 1.32, '2016-03-02 00:00:00', 1, '1200');

INSERT INTO sagetyped.audit_journal VALUES
    (1, '1100', 3 * 29.99::float8 * 1.2), (2, '1100', -0.1::float8 - 0.2::float8),
    (3, '1100', -0.01), (4, '5000', 1234.5678::float8 * 1.2), (5, '1210', -0.3),
    (6, '1200', 107.964), (7, '0020', 1e20), (8, '1100', 1.32);

-- Allocations, one for each payment or receipt.
INSERT INTO sagetyped.audit_usage VALUES
    (3, 'R1', 'SI INV101', 0.01),
    (5, 'P1', 'PI T-55', 0.1::float8 + 0.2::float8),
    (6, 'R2', 'SI INV101', 1.5e-7);

CREATE ROLE sagetyped LOGIN PASSWORD 'letmein' IN ROLE sage_reader;
ALTER ROLE sagetyped SET search_path = sagetyped, public;
