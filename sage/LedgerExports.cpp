// The eight table exports: their SQL texts, header lines and columns as
// data, and one routine per group (accounts, transactions, allocations) that
// hands the data to the export walk.
#include <stdexcept>
#include <string>
#include <vector>

#include "sage/LedgerExports.h"
#include "sage/PaymentReference.h"
#include "sage/TSageObject.h"

namespace quillmere {

namespace {

// Short names for the written forms, so each column table below reads as pairs.
constexpr Written Q = Written::Quoted;
constexpr Written B = Written::Bare;

// --- Ledger accounts -------------------------------------------------------

const std::string SalesAccountsSql =
    "SELECT s.* FROM sales_ledger s INNER JOIN currency c ON s.currency = c.number ORDER BY %s";
// It differs from the sales query only in the ledger table; ORDER BY %s takes the caller's sort
// column.
const std::string PurchaseAccountsSql =
    "SELECT s.* FROM purchase_ledger s INNER JOIN currency c ON s.currency = c.number ORDER BY %s";
// NAME in the columns below matches `name` here because columns are read without regard to case.
const std::string NominalAccountsSql =
    "SELECT account_ref, name, account_type, balance from nominal_ledger ORDER BY %s";

// The walk writes the header as given, so its 30 names must stay in the order of the 30
// LedgerAccountColumns (DEFAULT_TAX_CODE sits over DEF_TAX_CODE, CURRENCY_CODE over CODE).
const std::string LedgerAccountsHeader =
    "ACCOUNT_CODE,ACCOUNT_NAME,ADDRESS_1,ADDRESS_2,ADDRESS_3,ADDRESS_4,ADDRESS_5,CONTACT_NAME,"
    "TELEPHONE,TELEPHONE_2,FAX,E_MAIL,WEB_ADDRESS,ANALYSIS_1,ANALYSIS_2,ANALYSIS_3,STATUS_TEXT,"
    "DEFAULT_TAX_CODE,DEFAULT_NOMINAL_CODE,VAT_REG_NUMBER,CURRENCY_CODE,COUNTRY_CODE,"
    "SETTLEMENT_DISC_RATE,SETTLEMENT_DUE_DAYS,PAYMENT_DUE_DAYS,CREDIT_LIMIT,ACCOUNT_ON_HOLD,TERMS,"
    "DATE_ACCOUNT_OPENED,BALANCE";
// CATEGORY heads the fifth column: ACCOUNT_REF passed through the nominal category lookup.
const std::string NominalAccountsHeader = "ACCOUNT_REF,ACCOUNT_NAME,ACCOUNT_TYPE,BALANCE,CATEGORY";

// The sales and the purchase ledger share their columns. CODE is the
// currency code that the data source delivers with the ledger's own columns.
const std::vector<ExportColumn> LedgerAccountColumns = {
    {"ACCOUNT_REF", Q},
    {"NAME", Q},
    {"ADDRESS_1", Q},
    {"ADDRESS_2", Q},
    {"ADDRESS_3", Q},
    {"ADDRESS_4", Q},
    {"ADDRESS_5", Q},
    {"CONTACT_NAME", Q},
    {"TELEPHONE", Q},
    {"TELEPHONE_2", Q},
    {"FAX", Q},
    {"E_MAIL", Q},
    {"WEB_ADDRESS", Q},
    {"ANALYSIS_1", Q},
    {"ANALYSIS_2", Q},
    {"ANALYSIS_3", Q},
    {"STATUS_TEXT", Q},
    {"DEF_TAX_CODE", Q},
    {"DEF_NOM_CODE", Q},
    {"VAT_REG_NUMBER", Q},
    {"CODE", Q},
    {"COUNTRY_CODE", Q},
    {"SETTLEMENT_DISC_RATE", B},
    {"SETTLEMENT_DUE_DAYS", B},
    {"PAYMENT_DUE_DAYS", B},
    {"CREDIT_LIMIT", B},
    {"ACCOUNT_ON_HOLD", B},
    {"TERMS", Q},
    {"DATE_ACCOUNT_OPENED", Q},
    {"BALANCE", B},
};

// --- Ledger transactions -----------------------------------------------------

// The three transaction queries differ only in the types they admit.
const std::string TransactionsSelect =
    "SELECT a.tran_number, a.type, a.date, a.account_ref,a.inv_ref, b.nominal_code, a.details, "
    "a.date + 30 as due_date, a.paid_flag,a.paid_status, b.amount, a.net_amount,a.tax_amount, "
    "a.gross_amount,a.amount_paid, a.payment, a.outstanding, a.date_entered FROM audit_split a "
    "INNER JOIN audit_journal b on a.tran_number = b.tran_number WHERE a.deleted_flag = 0 AND ";
// Follows the group's type condition, which ends the WHERE opened by TransactionsSelect.
const std::string TransactionsOrder = " ORDER BY %s";
// SA (and PA below) are admitted by the query; the filter then keeps their records only when
// unpaid.
const std::string SalesTypes = "type IN ('SI', 'SC', 'SA')";
const std::string PurchaseTypes = "type IN ('PI', 'PC', 'PA', 'PR')";
// PP, SR, PA and SA are left out here as well; PP/PA and SR/SA are the types the payment and
// receipt exports read.
const std::string OtherTypes = "type NOT IN ('PI', 'PC','PP','PA', 'PR', 'SI', 'SC', 'SR', 'SA')";

// These 18 names match the 18 TransactionColumns in order; JOURNAL_AMOUNT heads b.amount.
const std::string TransactionsHeader =
    "TRANSACTION_NO,TRANSACTION_TYPE,TRANSACTION_DATE, ACCOUNT,INV_REF,NOMINAL,DETAILS,DUE_DATE,"
    "PAID_FLAG,PAID_STATUS,JOURNAL_AMOUNT,NET_AMOUNT,TAX_AMOUNT,GROSS_AMOUNT,AMOUNT_PAID,PAYMENT,"
    "OUTSTANDING,DATE_ENTERED";

// Every quoted value has its double quotes doubled by the walk, DETAILS
// included.
const std::vector<ExportColumn> TransactionColumns = {
    {"TRAN_NUMBER", Q}, {"TYPE", Q},         {"DATE", Q},        {"ACCOUNT_REF", Q},
    {"INV_REF", Q},     {"NOMINAL_CODE", Q}, {"DETAILS", Q},     {"DUE_DATE", Q},
    {"PAID_FLAG", Q},   {"PAID_STATUS", Q},  {"AMOUNT", B},      {"NET_AMOUNT", B},
    {"TAX_AMOUNT", B},  {"GROSS_AMOUNT", B}, {"AMOUNT_PAID", B}, {"PAYMENT", B},
    {"OUTSTANDING", B}, {"DATE_ENTERED", Q},
};

// The money columns that the control totals add up.
const std::vector<std::string> LedgerAccountMoney = {"CREDIT_LIMIT", "BALANCE"};
// Each of these is a bare column of TransactionColumns, so the totals add the texts the lines
// hold.
const std::vector<std::string> TransactionMoney = {
    "AMOUNT", "NET_AMOUNT", "TAX_AMOUNT", "GROSS_AMOUNT", "AMOUNT_PAID", "PAYMENT", "OUTSTANDING"};

// What sets one transaction export apart: the types its query admits, how its filter and kept
// parts are built, and whether it counts records.
struct TransactionGroup {
    // Placed after the WHERE's deleted-flag condition.
    std::string types;
    // The condition admitting the group's other types: the records of those
    // are all kept.
    std::string otherTypes;
    // A record of this type is kept only with paid flag "N" (exactly);
    // empty keeps every record.
    std::string unpaidOnlyType;
    // Copied into ExportDefinition::countRecords.
    bool countRecords;
};

// Sales: SI and SC are all kept, SA only when unpaid, and records are counted.
const TransactionGroup SalesTransactions{SalesTypes, "type IN ('SI', 'SC')", "SA", true};
// Purchase: PI, PC and PR are all kept, PA only when unpaid; false means the walk sets no
// RecordCount and reports no progress.
const TransactionGroup PurchaseTransactions{PurchaseTypes, "type IN ('PI', 'PC', 'PR')", "PA",
                                            false};
// An empty unpaid-only type gives no filter and no kept parts, so every record is kept.
const TransactionGroup OtherTransactions{OtherTypes, "", "", true};

// --- Payments and receipts -------------------------------------------------

const std::string AllocationsSelect =
    "SELECT a.tran_number, a.date, a.bank_code, b.reference, b.details, b.amount FROM audit_split "
    "a INNER JOIN audit_usage b on a.split_number = b.split_number WHERE a.type IN (";
// Closes the type list opened by AllocationsSelect and fixes the order by tran_number, so these
// exports take no sort column.
const std::string AllocationsOrder = ") AND a.deleted_flag = 0 ORDER BY tran_number";
// Already quoted SQL literals, placed between "IN (" and AllocationsOrder.
const std::string PaymentTypes = "'PP', 'PA'";
const std::string ReceiptTypes = "'SR', 'SA'";

// Five names over the five AllocationColumns; TX REF heads DETAILS after PaymentReference.
const std::string AllocationsHeader = "REFERENCE,DATE,BANK CODE,TX REF,AMOUNT";

// REFERENCE holds the transaction number; the allocation's own reference
// column is not written.
const std::vector<ExportColumn> AllocationColumns = {
    {"TRAN_NUMBER", Q}, {"DATE", Q}, {"BANK_CODE", Q}, {"DETAILS", Q, PaymentReference},
    {"AMOUNT", B},
};

}  // namespace

namespace {

// No filter and no kept parts, so every account is kept; only the SQL differs between sales and
// purchase.
ExportDefinition AccountsExport(const std::string& sql) {
    ExportDefinition table{sql, LedgerAccountsHeader, LedgerAccountColumns};
    table.money = LedgerAccountMoney;
    return table;
}

// The transform holds `sage` by reference, so `sage` must outlive any walk of the returned
// definition.
ExportDefinition NominalAccountsExport(const TSageObject& sage) {
    ExportDefinition table{NominalAccountsSql,
                           NominalAccountsHeader,
                           {{"ACCOUNT_REF", Q},
                            {"NAME", Q},
                            {"ACCOUNT_TYPE", B},
                            {"BALANCE", B},
                            {"ACCOUNT_REF", Q, [&sage](const std::string& ref) {
                                 // Runs once per line, on the value text of ACCOUNT_REF in the
                                 // user's formats.
                                 return sage.NominalCategory(ref);
                             }}}};
    // ACCOUNT_TYPE is bare too but is not totalled.
    table.money = {"BALANCE"};
    return table;
}

ExportDefinition TransactionsExport(const TransactionGroup& group) {
    // Example: sales gives "...deleted_flag = 0 AND type IN ('SI', 'SC', 'SA') ORDER BY %s".
    ExportDefinition table{TransactionsSelect + group.types + TransactionsOrder, TransactionsHeader,
                           TransactionColumns};
    if (!group.unpaidOnlyType.empty()) {
        // The type is copied into the filter, so the filter holds no reference to `group`.
        table.filter = [type = group.unpaidOnlyType](const ExportRecord& r) {
            // Texts compare exactly: for sales an SI record is kept whatever its flag, while an SA
            // record with flag "Y" or "n" is dropped.
            return r.Text("TYPE") != type || r.Text("PAID_FLAG") == "N";
        };
        // The query admits no NULL type: the records kept are those of the
        // other types, and those of this type with paid flag "N".
        table.kept = {{{group.otherTypes}},
                      {{"type IN ('" + group.unpaidOnlyType + "')", "a.paid_flag = 'N'"}}};
    }
    // Only the purchase group sets false.
    table.countRecords = group.countRecords;
    table.money = TransactionMoney;
    return table;
}

ExportDefinition AllocationsExport(const std::string& types) {
    // Example: payments give "...a.type IN ('PP', 'PA') AND a.deleted_flag = 0 ORDER BY
    // tran_number".
    ExportDefinition table{AllocationsSelect + types + AllocationsOrder, AllocationsHeader,
                           AllocationColumns};
    // A NULL amount reads as 0 and is left out too.
    table.filter = [](const ExportRecord& r) { return r.Float("AMOUNT") != 0; };
    // Every record with an amount, less those whose amount is 0.
    table.kept = {{{}, 1, "COUNT(b.amount)"}, {{"b.amount = 0"}, -1}};
    // The figure the control totals add for each kept record.
    table.money = {"AMOUNT"};
    return table;
}

}  // namespace

// Each of the eight ledgers maps to its definition; `sage` is used only for the nominal accounts.
ExportDefinition LedgerExport(Ledger table, const TSageObject& sage) {
    switch (table) {
        case Ledger::SalesAccounts:
            return AccountsExport(SalesAccountsSql);
        case Ledger::SalesTransactions:
            return TransactionsExport(SalesTransactions);
        case Ledger::PurchaseAccounts:
            return AccountsExport(PurchaseAccountsSql);
        case Ledger::PurchaseTransactions:
            return TransactionsExport(PurchaseTransactions);
        case Ledger::NominalAccounts:
            return NominalAccountsExport(sage);
        case Ledger::OtherTransactions:
            return TransactionsExport(OtherTransactions);
        case Ledger::Payments:
            return AllocationsExport(PaymentTypes);
        case Ledger::Receipts:
            return AllocationsExport(ReceiptTypes);
    }
    // Reached only by a value outside the eight enumerators, such as one cast from an integer.
    throw std::logic_error("unknown ledger table");
}

const char* LedgerTitle(Ledger table) {
    // Receipts breaks out to the final return, so every path returns a title, including a value
    // outside the enumerators.
    switch (table) {
        case Ledger::SalesAccounts:
            return "Sales Ledger Codes";
        case Ledger::SalesTransactions:
            return "Sales Ledger Transactions";
        case Ledger::PurchaseAccounts:
            return "Purchase Ledger Codes";
        case Ledger::PurchaseTransactions:
            return "Purchase Ledger Transactions";
        case Ledger::NominalAccounts:
            return "Nominal Ledger Codes";
        case Ledger::OtherTransactions:
            return "Nominal Ledger Transactions";
        case Ledger::Payments:
            return "Payments";
        case Ledger::Receipts:
            break;
    }
    return "Receipts";
}

// Each wrapper passes its own ledger and the caller's sort column and sink to ExportLedger.
void TSageObject::ExportSalesAccounts(const std::string& sortColumn, RowSink& rows) {
    ExportLedger(Ledger::SalesAccounts, sortColumn, rows);
}

void TSageObject::ExportPurchaseAccounts(const std::string& sortColumn, RowSink& rows) {
    ExportLedger(Ledger::PurchaseAccounts, sortColumn, rows);
}

void TSageObject::ExportNominalAccounts(const std::string& sortColumn, RowSink& rows) {
    ExportLedger(Ledger::NominalAccounts, sortColumn, rows);
}

void TSageObject::ExportSalesTransactions(const std::string& sortColumn, RowSink& rows) {
    ExportLedger(Ledger::SalesTransactions, sortColumn, rows);
}

void TSageObject::ExportPurchaseTransactions(const std::string& sortColumn, RowSink& rows) {
    ExportLedger(Ledger::PurchaseTransactions, sortColumn, rows);
}

void TSageObject::ExportOtherTransactions(const std::string& sortColumn, RowSink& rows) {
    ExportLedger(Ledger::OtherTransactions, sortColumn, rows);
}

// The empty sort column is never used, because the allocation SQL has no "%s" and WithSortColumn
// returns it unchanged.
void TSageObject::ExportPayments(RowSink& rows) {
    ExportLedger(Ledger::Payments, {}, rows);
}

void TSageObject::ExportReceipts(RowSink& rows) {
    ExportLedger(Ledger::Receipts, {}, rows);
}

}  // namespace quillmere
