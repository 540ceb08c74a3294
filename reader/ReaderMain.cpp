/*
 * Runs this executable as a reader that serves requests from the program over pipes.
 * RunReaderIfAsked enters reader mode only when it gets exactly one argument and it equals the
 * reader-mode argument. RunReader first sends a Hello frame, then loops reading length-prefixed
 * requests that Reader::Serve answers with a Done frame, or with a Failed frame when serving
 * throws. Reader keeps one TSageObject across requests, so a Login must come before any request
 * that goes through Company(). During an export, ForwardedRows batches lines into Lines frames and
 * fits progress, value-loss and delivered-totals frames between them, in the order they happen.
 */
#include "reader/ReaderMain.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>

#include "export/ControlTotals.h"
#include "platform/ChildProcess.h"
#include "platform/Exceptions.h"
#include "platform/odbc/OdbcConnection.h"
#include "platform/odbc/OdbcDataSources.h"
#include "reader/TableSampling.h"
#include "sage/ReaderProtocol.h"
#include "sage/TSageObject.h"

namespace quillmere {

using reader::Frame;
using reader::FrameReader;
using reader::Message;

namespace {

// Lines go to the program in frames of about this size: few enough writes
// to cost nothing, small enough that the program sees the table move.
constexpr std::size_t LinesFrameBytes = 64 * 1024;

class Channel {
  public:
    // Writes the frame's whole byte string in one call; the program reads frames in the order they
    // are sent.
    void Send(Frame& frame) {
        const std::string& bytes = frame.Bytes();
        pipes_.Write(bytes.data(), bytes.size());
    }
    // The next request's body; false when the program closed its end.
    bool Receive(std::string& body) {
        // The request's length comes first, as four bytes with the lowest byte first.
        unsigned char length[4];
        // A close before any length byte is the normal end of the session, so it returns false
        // rather than throwing.
        if (!pipes_.Read(length, sizeof length)) {
            return false;
        }
        // For example, the bytes 10 01 00 00 give 0x10 + (0x01 << 8) = 272 bytes of body.
        const std::uint32_t size = static_cast<std::uint32_t>(length[0]) |
                                   (static_cast<std::uint32_t>(length[1]) << 8) |
                                   (static_cast<std::uint32_t>(length[2]) << 16) |
                                   (static_cast<std::uint32_t>(length[3]) << 24);
        // A zero length or one above MaxFrameBytes throws, and RunReader then ends with code 3
        // instead of resizing to an unchecked size.
        if (size == 0 || size > reader::MaxFrameBytes) {
            throw Exception("A damaged request from the program");
        }
        body.resize(size);
        // Once a length has arrived, a missing body is a broken request rather than a clean close,
        // so it throws.
        if (!pipes_.Read(body.data(), size)) {
            throw Exception("The program closed its pipe part way through a request");
        }
        return true;
    }

  private:
    ParentPipes pipes_;
};

// Passes an export's lines and what the walk tells its sink on to the
// program, in the order they happen.
class ForwardedRows : public RowSink {
  public:
    // `money`: the money columns whose delivered values are added up for
    // the program's control totals; nothing when it keeps none.
    ForwardedRows(Channel& channel, std::optional<std::vector<std::string>> money, bool wantsLines)
        : channel_(channel), wantsLines_(wantsLines), lines_(Message::Lines) {
        // delivered_ is engaged only when money columns were given, and WantsTotals reports
        // exactly that.
        if (money) {
            delivered_.emplace(std::move(*money));
        }
    }

    void Add(const std::string& line) override {
        lines_.Text(line);
        // A frame is sent once it reaches LinesFrameBytes, so it can pass that size by at most the
        // last line added.
        if (lines_.Size() >= LinesFrameBytes) {
            Flush();
        }
    }
    bool WantsLines() const override { return wantsLines_; }
    bool WantsTotals() const override { return delivered_.has_value(); }
    // Assumes delivered_ is engaged, which WantsTotals reports.
    void Kept(const odbc::Query& query) override { delivered_->Add(query); }
    // After the walk: the delivered values' totals, after the last lines.
    void SendDelivered() {
        // The remaining lines go out before the totals, so the program has every line before it
        // reads the Delivered frame.
        Flush();
        if (!delivered_) {
            return;
        }
        Frame frame(Message::Delivered);
        frame.Values(delivered_->Values());
        channel_.Send(frame);
    }
    void ValueLost(std::size_t column, ValueLoss loss, const std::string& source,
                   std::string_view written) override {
        // Told before its line is added: the lines before it go first.
        Flush();
        // The fields go in this order: the column index as I64, the kind of loss as U8, the source
        // text, then the text that was written.
        Frame frame(Message::ValueLost);
        frame.I64(static_cast<std::int64_t>(column));
        frame.U8(static_cast<std::uint8_t>(loss));
        frame.Text(source);
        frame.Text(written);
        channel_.Send(frame);
    }
    // Sends the buffered lines once the frame holds more than its threshold, then clears the frame
    // for the next batch; it is called before any other frame goes out, so lines keep their place
    // in the order.
    void Flush() {
        if (lines_.Size() > 5) {
            channel_.Send(lines_);
            lines_.Clear();
        }
    }

  private:
    Channel& channel_;
    bool wantsLines_;
    Frame lines_;
    std::optional<DeliveredTotals> delivered_;
};

// A Progress frame carries the position and the maximum as two I64 values.
void SendProgress(Channel& channel, int position, int maximum) {
    Frame frame(Message::Progress);
    frame.I64(position);
    frame.I64(maximum);
    channel.Send(frame);
}

class Reader {
  public:
    explicit Reader(Channel& channel) : channel_(channel) {}

    void Serve(FrameReader& request) {
        // What a request hooks into the walk (progress and pump calls that
        // write to its own sink) ends with it.
        struct Unhook {
            std::unique_ptr<TSageObject>& sage;
            ~Unhook() {
                if (sage) {
                    sage->OnProgress = {};
                    sage->OnPump = {};
                }
            }
        } unhook{sage_};
        // Each case below adds its answer to this frame; it is sent only when the case finishes
        // without throwing, and otherwise RunReader sends a Failed frame in its place.
        Frame done(Message::Done);
        switch (request.Type()) {
            case Message::DataSources:
                done.Texts(odbc::DataSourceNames());
                break;
            case Message::Login: {
                // Login reads its fields in this order: version number, regional settings, company
                // path, user id, password.
                const int versionNo = request.Int();
                const RegionalSettings settings = reader::ReadSettings(request);
                const std::string companyPath = request.Text();
                const std::string userId = request.Text();
                std::string password = request.Text();
                sage_.reset();  // its connection closes before the next opens
                sage_ = std::make_unique<TSageObject>(versionNo);
                sage_->Settings = settings;
                // The password is wiped on both the failure and success paths, so it does not stay
                // in memory after Login.
                bool connected = false;
                try {
                    connected = sage_->Login(companyPath, userId, password);
                } catch (...) {
                    Forget(password);
                    throw;
                }
                Forget(password);
                done.U8(connected ? 1 : 0);
                break;
            }
            case Message::ChartChoices: {
                const ChartChoices choices = Company().ListCharts();
                done.Texts(choices.items);
                done.I64(choices.only);
                done.Text(choices.onlyItem);
                break;
            }
            case Message::LoadCategories: {
                TSageObject& sage = Company();
                const int chart = request.Int();
                // The program holds the ranges loaded before; it is sent
                // the new ones.
                const std::size_t before = sage.Categories.size();
                // Progress frames are sent while the categories load, ahead of the Done frame.
                sage.OnProgress = [this](int position, int maximum) {
                    SendProgress(channel_, position, maximum);
                };
                sage.LoadCategoriesOfChart(chart);
                CategoryList added;
                // For example, with 3 ranges held before and 2 added by this chart, indices 3 and
                // 4 are copied. Each one is a fresh copy, so sage keeps the objects it owns.
                for (std::size_t i = before; i < sage.Categories.size(); ++i) {
                    const TChartAccount& range = *sage.Categories[i].second;
                    added.emplace_back(sage.Categories[i].first,
                                       std::make_unique<TChartAccount>(range));
                }
                reader::WriteCategories(done, added);
                break;
            }
            case Message::Export: {
                TSageObject& sage = Company();
                // The export request reads ledger, sort column, totals flag, lines flag, record
                // count and known count, in that order.
                const auto ledger = static_cast<Ledger>(request.Int());
                const std::string sortColumn = request.Text();
                const bool wantsTotals = request.U8() != 0;
                const bool wantsLines = request.U8() != 0;
                sage.RecordCount = request.Int();
                sage.KnownCount = request.Int();
                std::optional<std::vector<std::string>> money;
                // Money columns are looked up only when totals are wanted; otherwise ForwardedRows
                // keeps no totals.
                if (wantsTotals) {
                    money = LedgerExport(ledger, sage).money;
                }
                ForwardedRows rows(channel_, std::move(money), wantsLines);
                // Buffered lines are flushed before each progress frame, so the program never gets
                // a position ahead of the lines already made.
                sage.OnProgress = [this, &rows](int position, int maximum) {
                    rows.Flush();
                    SendProgress(channel_, position, maximum);
                };
                // A walk without progress still hands its lines over as it goes.
                sage.OnPump = [&rows] { rows.Flush(); };
                try {
                    sage.ExportLedger(ledger, sortColumn, rows);
                } catch (...) {
                    // The lines made before the failure reach the program, as
                    // they would reach a sink in this process.
                    rows.Flush();
                    throw;
                }
                // The program receives the Lines frames first, then Delivered if totals are kept,
                // then Done with the record count.
                rows.SendDelivered();
                done.I64(sage.RecordCount);
                break;
            }
            case Message::SingleRow:
                // The request's text goes to SingleRow together with an empty second argument, and
                // the row's values are returned as they are.
                done.Values(Company().SingleRow(request.Text(), {}));
                break;
            case Message::SampleTable: {
                const auto ledger = static_cast<Ledger>(request.Int());
                const int records = request.Int();
                // The sample's figures go back in this order: four I64 counts, then two F64
                // timings.
                const reader::TableSample sample = SampleTable(Company(), ledger, records);
                done.I64(sample.records);
                done.I64(sample.sampleRecords);
                done.I64(sample.sampleBytes);
                done.I64(sample.deflatedBytes);
                done.F64(sample.openSeconds);
                done.F64(sample.recordSeconds);
                break;
            }
            case Message::Logout:
                // A Logout with no object is answered with Done and no error.
                if (sage_) {
                    sage_->Logout();
                }
                break;
            // An unknown type throws, and RunReader turns that into a General failure frame; the
            // loop keeps serving.
            default:
                throw Exception("The reader process was sent a request it does not know (" +
                                std::to_string(static_cast<int>(request.Type())) + ")");
        }
        channel_.Send(done);
    }

  private:
    TSageObject& Company() {
        // Throws when no Login has happened or when its connection is not connected.
        if (!sage_ || !sage_->Connection.Connected()) {
            throw Exception("Not logged in to a Sage company");
        }
        return *sage_;
    }
    static void Forget(std::string& secret) {
        // Writing through a volatile pointer keeps the compiler from dropping the zeroing of a
        // string that is about to be cleared.
        volatile char* at = secret.data();
        for (std::size_t i = 0; i < secret.size(); ++i) {
            at[i] = 0;
        }
        secret.clear();
    }

    Channel& channel_;
    std::unique_ptr<TSageObject> sage_;
};

// The failure kind goes as U8, then the message, then the SQL state, which is empty for a General
// failure.
void SendFailure(Channel& channel, reader::FailureKind kind, const std::string& text,
                 const std::string& sqlState) {
    Frame failed(Message::Failed);
    failed.U8(static_cast<std::uint8_t>(kind));
    failed.Text(text);
    failed.Text(sqlState);
    channel.Send(failed);
}

}  // namespace

// Returns 0 when the program closes its end or can no longer be written to, and 3 when a request
// is damaged.
int RunReader() {
    Channel channel;
    Frame hello(Message::Hello);
    hello.I64(reader::HelloMagic);
    hello.I64(reader::ProtocolVersion);
    // The pointer width in bits, for example 64 in a 64-bit build, lets the program check which
    // build it started.
    hello.U8(static_cast<std::uint8_t>(sizeof(void*) * 8));
    channel.Send(hello);

    Reader reader(channel);
    std::string body;
    for (;;) {
        try {
            if (!channel.Receive(body)) {
                return 0;
            }
        } catch (const std::exception&) {
            return 3;
        }
        try {
            FrameReader request(body);
            try {
                // Errors from a single request become Failed frames and the loop goes on; ODBC
                // errors also carry their SQL state.
                reader.Serve(request);
            } catch (const odbc::EOdbcError& e) {
                SendFailure(channel, reader::FailureKind::Odbc, e.what(), e.sqlState());
            } catch (const std::exception& e) {
                SendFailure(channel, reader::FailureKind::General, e.what(), {});
            }
        } catch (const std::exception&) {
            // The program no longer reads: nothing is left to do.
            return 0;
        }
    }
}

std::optional<int> RunReaderIfAsked(const std::vector<std::string>& arguments) {
    // Returning nullopt tells the caller that this is not reader mode, so the program goes on as
    // usual.
    if (arguments.size() != 2 || arguments[1] != reader::ReaderModeArgument) {
        return std::nullopt;
    }
    try {
        return RunReader();
    } catch (const std::exception&) {
        return 3;
    }
}

std::optional<int> RunReaderIfAsked(int argc, char** argv) {
    // The same check runs before the vector is built, so a normal start does not copy the
    // arguments.
    if (argc != 2 || std::strcmp(argv[1], reader::ReaderModeArgument) != 0) {
        return std::nullopt;
    }
    return RunReaderIfAsked(std::vector<std::string>(argv, argv + argc));
}

}  // namespace quillmere
