-- The practice's other clients, beside the demo companies (Wren & Hollis
-- through manager, the cafe through kestrel), each through a login of its
-- own with its own password:
--   hollis / hollis-pw   the sound books again (the batch's list gives it a
--                        wrong password first)
--   held   / held-pw     the sound books again (a test holds this user's
--                        login through the driver lab's onelogin)
--   vacant / vacant-pw   a company with empty ledgers
CREATE ROLE hollis LOGIN PASSWORD 'hollis-pw' IN ROLE sage_reader;
CREATE ROLE held LOGIN PASSWORD 'held-pw' IN ROLE sage_reader;

CREATE SCHEMA vacant;
CREATE TABLE vacant.sales_ledger (LIKE public.sales_ledger INCLUDING ALL);
CREATE TABLE vacant.purchase_ledger (LIKE public.purchase_ledger INCLUDING ALL);
CREATE TABLE vacant.nominal_ledger (LIKE public.nominal_ledger INCLUDING ALL);
CREATE TABLE vacant.audit_split (LIKE public.audit_split INCLUDING ALL);
CREATE TABLE vacant.audit_journal (LIKE public.audit_journal INCLUDING ALL);
CREATE TABLE vacant.audit_usage (LIKE public.audit_usage INCLUDING ALL);
CREATE ROLE vacant LOGIN PASSWORD 'vacant-pw' IN ROLE sage_reader;
ALTER ROLE vacant SET search_path = vacant, public;
