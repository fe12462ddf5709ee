/*
 * Plays a measuring device with four cuffs behind the HID interface. Messages wait in FQueue;
 * PumpLocked packs the next one of each free cuff into a common report and copies it to the queue
 * of every open handle. A cuff then stays blocked until the program writes its answer, which
 * WriteFromHandle passes to HandleCommandLocked before it pumps again. Commands can also queue
 * whole scripts, so a measurement advances at the pace of the program's answers. One thread sends
 * filler reports in the pauses. FLock guards the shared state, and methods ending in Locked expect
 * the caller to hold it.
 */
#include "support/FakeAbiDevice.h"

#include <cerrno>
#include <chrono>

namespace {

// Four blocks of 16 characters, one for each cuff, make the 64 of a report.
constexpr int BlockLength = 16;
constexpr int ReportDataLength = 64;

QByteArray Hex2(int Value)
{
    // Only the low byte is written, always as two digits: 10 gives "0A", 260 gives "04".
    return QByteArray::number(Value & 0xFF, 16).toUpper().rightJustified(2, '0');
}

QByteArray Hex3(int Value)
{
    return QByteArray::number(Value & 0xFFF, 16).toUpper().rightJustified(3, '0');
}

// Blank padding: the program cuts trailing blanks before it checks a block's length.
QByteArray Pad(QByteArray Data, int Length)
{
    if (Data.size() > Length)
        Data.truncate(Length);
    while (Data.size() < Length)
        Data.append(' ');
    return Data;
}

int StatusCode(const QByteArray &Block)
{
    bool ok = false;
    // The code is the two hex digits after the two-letter cuff tag: "AR40..." gives 0x40. Text
    // that is no hex number gives -1, which matches no known code.
    const int code = Block.mid(2, 2).toInt(&ok, 16);
    return ok ? code : -1;
}

} // namespace

// One opener of the device: its own queue of input reports. Unplugging kills it for good.
class TFakeAbiDevice::THandle : public THidHandle
{
public:
    explicit THandle(TFakeAbiDevice &Device) : FDevice(Device) {}
    ~THandle() override
    {
        // Takes the handle off the list, or the next broadcast would write to freed memory. After
        // an unplug it is no longer listed and nothing happens. The device must outlive its
        // handles, because this uses its lock.
        std::lock_guard<std::mutex> lock(FDevice.FLock);
        FDevice.FHandles.removeOne(this);
    }

    int Write(const QByteArray &Report) override { return FDevice.WriteFromHandle(this, Report); }

    int Read(QByteArray &Report, int TimeoutMs) override
    {
        std::unique_lock<std::mutex> lock(FDevice.FLock);
        // The lock is released during the wait, so reports can arrive and an unplug can end it
        // early. The result is -1 for a dead handle, 0 for a time-out, otherwise the size of the
        // oldest report.
        FDevice.FChanged.wait_for(lock, std::chrono::milliseconds(TimeoutMs),
                                  [this] { return !FReports.empty() || FDead; });
        if (FDead) {
            FLastError = ENODEV;
            return -1;
        }
        if (FReports.empty())
            return 0;
        Report = FReports.front();
        FReports.pop_front();
        return int(Report.size());
    }

    int LastError() const override { return FLastError; }

    // Guarded by the device's lock.
    std::deque<QByteArray> FReports;
    int FSent = 0;
    bool FDead = false;
    // Atomic, because LastError reads it without the device's lock.
    std::atomic<int> FLastError{0};

private:
    TFakeAbiDevice &FDevice;
};

TFakeAbiDevice::TFakeAbiDevice() : FAbiScript(DefaultAbiScript())
{
    FNoNewsThread = std::thread([this] { NoNewsLoop(); });
}

TFakeAbiDevice::~TFakeAbiDevice()
{
    {
        // Set under the lock, so the thread cannot miss the notification between testing the flag
        // and going to sleep. The join comes after the block, since the thread needs the lock to
        // finish.
        std::lock_guard<std::mutex> lock(FLock);
        FStopping = true;
        FChanged.notify_all();
    }
    FNoNewsThread.join();
}

void TFakeAbiDevice::NoNewsLoop()
{
    using namespace std::chrono;
    std::unique_lock<std::mutex> lock(FLock);
    while (!FStopping) {
        const int interval = FNoNewsIntervalMs;
        // An interval of 0 or less switches the fillers off; the thread sleeps until something
        // notifies it, such as a new interval.
        if (interval <= 0) {
            FChanged.wait(lock);
            continue;
        }
        const auto due = FLastSent + milliseconds(interval);
        // The pause counts from the last report of any kind. A broadcast moves FLastSent and wakes
        // this wait, so the due time is worked out again in the next round.
        if (steady_clock::now() < due) {
            FChanged.wait_until(lock, due);
            continue;
        }
        if (FPlugged && !WaitingLocked() && FQueue.empty()) {
            ++FNoNewsReports;
            BroadcastLocked(Report(Filler(RightArm), Filler(LeftArm), Filler(RightLeg), Filler(LeftLeg)));
        } else {
            // Without this the due time would stay in the past and the loop would spin with the
            // lock held.
            FLastSent = steady_clock::now(); // waiting or gone: the pause starts anew
        }
    }
}

QList<THidDeviceInfo> TFakeAbiDevice::Enumerate(quint16 VendorId, quint16 ProductId)
{
    std::lock_guard<std::mutex> lock(FLock);
    // An id of 0 in the request matches any device.
    if (!FPlugged || (VendorId && VendorId != this->VendorId) || (ProductId && ProductId != this->ProductId))
        return {};
    THidDeviceInfo info;
    info.Path = QStringLiteral("/dev/hidraw-fake-abi");
    info.VendorId = this->VendorId;
    info.ProductId = this->ProductId;
    info.ProductString = FProduct;
    info.ManufacturerString = QStringLiteral("Orvana");
    info.ClassDescr = QStringLiteral("hidraw");
    info.DeviceDescr = FProduct;
    info.Driver = QStringLiteral("hid-generic");
    info.EnumeratorName = QStringLiteral("USB");
    info.LocationInfo = QStringLiteral("usb-fake-1/input0");
    info.Service = QStringLiteral("usbhid");
    return {info};
}

std::unique_ptr<THidHandle> TFakeAbiDevice::Open(const THidDeviceInfo &Device, int &Error)
{
    std::lock_guard<std::mutex> lock(FLock);
    Error = 0;
    if (!FPlugged) {
        Error = ENODEV;
        return nullptr;
    }
    if (FOpenError) {
        Error = FOpenError;
        return nullptr;
    }
    auto handle = std::make_unique<THandle>(*this);
    // The list holds a plain pointer and the caller owns the handle, whose destructor takes it off
    // again.
    FHandles.append(handle.get());
    return handle;
}

void TFakeAbiDevice::Plug()
{
    std::lock_guard<std::mutex> lock(FLock);
    FPlugged = true;
    FLastSent = std::chrono::steady_clock::now();
    FChanged.notify_all();
}

void TFakeAbiDevice::Unplug()
{
    std::lock_guard<std::mutex> lock(FLock);
    FPlugged = false;
    // Handles are marked before the list is emptied, and the notification below wakes their
    // blocked reads. They stay dead after a new Plug, so the program has to open the device again.
    for (THandle *h : FHandles) {
        h->FDead = true;
        h->FReports.clear();
    }
    FHandles.clear();
    FQueue.clear();
    ClearWaitsLocked();
    FStartPending = false;
    FChanged.notify_all();
}

bool TFakeAbiDevice::Plugged() const
{
    std::lock_guard<std::mutex> lock(FLock);
    return FPlugged;
}

void TFakeAbiDevice::SetProduct(const QString &Product)
{
    std::lock_guard<std::mutex> lock(FLock);
    FProduct = Product;
}

QString TFakeAbiDevice::Product() const
{
    std::lock_guard<std::mutex> lock(FLock);
    return FProduct;
}

void TFakeAbiDevice::SetOpenError(int Error)
{
    std::lock_guard<std::mutex> lock(FLock);
    FOpenError = Error;
}

void TFakeAbiDevice::SetWriteError(int Error)
{
    std::lock_guard<std::mutex> lock(FLock);
    FWriteError = Error;
}

void TFakeAbiDevice::SetNoNewsInterval(int Milliseconds)
{
    std::lock_guard<std::mutex> lock(FLock);
    FNoNewsIntervalMs = Milliseconds;
    FChanged.notify_all();
}

int TFakeAbiDevice::OpenHandles() const
{
    std::lock_guard<std::mutex> lock(FLock);
    return int(FHandles.size());
}

int TFakeAbiDevice::QueuedReports() const
{
    std::lock_guard<std::mutex> lock(FLock);
    int n = 0;
    for (const THandle *h : FHandles)
        n += int(h->FReports.size());
    return n;
}

int TFakeAbiDevice::ReportsSentToOpeners() const
{
    std::lock_guard<std::mutex> lock(FLock);
    int n = 0;
    // A closed or unplugged handle takes its count with it, so the sum covers just the handles
    // open now.
    for (const THandle *h : FHandles)
        n += h->FSent;
    return n;
}

int TFakeAbiDevice::NoNewsReports() const
{
    std::lock_guard<std::mutex> lock(FLock);
    return FNoNewsReports;
}

QStringList TFakeAbiDevice::Commands() const
{
    std::lock_guard<std::mutex> lock(FLock);
    return FCommands;
}

void TFakeAbiDevice::ClearCommands()
{
    std::lock_guard<std::mutex> lock(FLock);
    FCommands.clear();
    FRawReports.clear();
}

QList<QByteArray> TFakeAbiDevice::RawReports() const
{
    std::lock_guard<std::mutex> lock(FLock);
    return FRawReports;
}

void TFakeAbiDevice::Queue(TCuff Cuff, const QByteArray &Block)
{
    std::lock_guard<std::mutex> lock(FLock);
    // Pumped at once: the message goes out before this returns if its cuff and the device wait for
    // nothing.
    FQueue.push_back({int(Cuff), Pad(Block, BlockLength)});
    PumpLocked();
}

void TFakeAbiDevice::QueueRecord(const QByteArray &Record)
{
    std::lock_guard<std::mutex> lock(FLock);
    // Cuff -1 marks a record that fills a whole report and belongs to no single cuff.
    FQueue.push_back({-1, Pad(Record, ReportDataLength)});
    PumpLocked();
}

void TFakeAbiDevice::SendReport(const QByteArray &Report)
{
    std::lock_guard<std::mutex> lock(FLock);
    // Goes past the queue and sets no wait, so it is sent even while an answer is outstanding.
    BroadcastLocked(Pad(Report, ReportDataLength));
}

void TFakeAbiDevice::PressStartKey(bool Pwv)
{
    std::lock_guard<std::mutex> lock(FLock);
    // Remembers that the program's answer has to start the measurement: either the four cuff
    // answers to 0xB1 or one CLR.
    FStartPending = true;
    if (Pwv) {
        FQueue.push_back({int(RightArm), Code(RightArm, 0xB0)});
    } else {
        for (TCuff cuff : {RightArm, LeftArm, RightLeg, LeftLeg})
            FQueue.push_back({int(cuff), Code(cuff, 0xB1)});
    }
    PumpLocked();
}

int TFakeAbiDevice::Pending() const
{
    std::lock_guard<std::mutex> lock(FLock);
    return int(FQueue.size());
}

bool TFakeAbiDevice::Waiting() const
{
    std::lock_guard<std::mutex> lock(FLock);
    return WaitingLocked();
}

bool TFakeAbiDevice::WaitingLocked() const
{
    if (FAwaitsClr)
        return true;
    for (const QByteArray &a : FCuffAwaits)
        if (!a.isEmpty())
            return true;
    return false;
}

void TFakeAbiDevice::ClearWaitsLocked()
{
    FAwaitsClr = false;
    for (QByteArray &a : FCuffAwaits)
        a.clear();
}

QByteArray TFakeAbiDevice::LastReport() const
{
    std::lock_guard<std::mutex> lock(FLock);
    return FLastReport;
}

void TFakeAbiDevice::SetAbiScript(const TScript &Script)
{
    std::lock_guard<std::mutex> lock(FLock);
    FAbiScript = Script;
}

void TFakeAbiDevice::SetPwvScript(const TScript &Script, const QList<QByteArray> &Records)
{
    std::lock_guard<std::mutex> lock(FLock);
    FPwvScript = Script;
    FPwvRecords = Records;
}

void TFakeAbiDevice::SetTestBData(bool Value)
{
    std::lock_guard<std::mutex> lock(FLock);
    FTestBData = Value;
}

QList<int> TFakeAbiDevice::PwvPressures() const
{
    std::lock_guard<std::mutex> lock(FLock);
    return FPwvPressures;
}

TFakeAbiDevice::TScript TFakeAbiDevice::DefaultAbiScript()
{
    TScript script;
    // The script lists one cuff after the other, but PumpLocked takes the next message of each
    // cuff, so the four run side by side: the first report carries the pressure 40 for all of
    // them, and eight reports hold the 32 messages.
    for (TCuff cuff : {RightArm, LeftArm, RightLeg, LeftLeg}) {
        for (int p : {40, 110, 200, 260})
            script.append({cuff, Pressure(cuff, p)});
        script.append({cuff, Sample(cuff, 180, 20, 40)});
        script.append({cuff, Sample(cuff, 150, 60, 40)});
        script.append({cuff, Sample(cuff, 120, 30, 40)});
        const bool arm = cuff == RightArm || cuff == LeftArm;
        // The fourth value is Dia plus a third of PP, rounded: 80 + 40 / 3 gives 93 for the arms,
        // 80 + 50 / 3 gives 97 for the legs.
        script.append({cuff, arm ? Result(cuff, 40, 80, 70, 93) : Result(cuff, 50, 80, 70, 97)});
    }
    return script;
}

int TFakeAbiDevice::WriteFromHandle(THandle *Handle, const QByteArray &Report)
{
    std::lock_guard<std::mutex> lock(FLock);
    if (Handle->FDead || !FPlugged) {
        Handle->FLastError = ENODEV;
        return -1;
    }
    // A refused write is neither logged nor acted on.
    if (FWriteError) {
        Handle->FLastError = FWriteError;
        return -1;
    }
    FRawReports.append(Report);
    // The first byte of the report is not part of the command, and neither is anything from the
    // first NUL on: 00 "CAR" 00 00 gives "CAR".
    QByteArray command = Report.mid(1);
    const qsizetype end = command.indexOf('\0');
    if (end >= 0)
        command.truncate(end);
    FCommands.append(QString::fromLatin1(command));
    HandleCommandLocked(command);
    // Runs after the command has released its waits, so the next messages are already queued for
    // the handles when the write returns.
    PumpLocked();
    return int(Report.size());
}

void TFakeAbiDevice::HandleCommandLocked(const QByteArray &Command)
{
    // The position in this list is the cuff's number, the same index as in FCuffAwaits and the
    // blocks of a report.
    static const QList<QByteArray> CuffAcks{"CAR", "CAL", "CBR", "CBL"};
    const int cuff = int(CuffAcks.indexOf(Command));
    if (cuff >= 0) {
        // An answer nobody waits for releases nothing.
        if (FCuffAwaits[cuff] == Command)
            FCuffAwaits[cuff].clear();
        // The four answers to the start key's B1: the measurement begins.
        if (FStartPending && !WaitingLocked()) {
            FStartPending = false;
            QueueScriptLocked(FAbiScript);
        }
    } else if (Command == "CLR") {
        // CLR releases the cuffs' waits too, not just its own.
        ClearWaitsLocked();
        if (FStartPending) {
            FStartPending = false;
            // What the start key queued and the program cleared is done with.
            std::erase_if(FQueue, [](const TItem &I) {
                // Removes the start messages not sent yet; they would otherwise go out ahead of
                // the script. Records have no code in this place and are left alone.
                const int code = StatusCode(I.Data);
                return I.Cuff >= 0 && (code == 0xB0 || code == 0xB1);
            });
            QueueScriptLocked(FAbiScript);
        }
    } else if (Command == "STP" || Command == "TEST OFF") {
        FQueue.clear();
        ClearWaitsLocked();
        FStartPending = false;
    } else if (Command == "STR") {
        QueueScriptLocked(FAbiScript);
    } else if (Command == "TEST ON" || (Command == "TEST PWV" && FTestBData)) {
        TScript test;
        for (int p : {10, 20, 30})
            for (TCuff c : {RightArm, LeftArm, RightLeg, LeftLeg})
                test.append({c, Pressure(c, p)});
        QueueScriptLocked(test);
    } else if (Command.startsWith("PWV") && Command.endsWith('\x03')) {
        // Takes off "PWV" in front and the closing 0x03. "PWV50504640" with that end gives the
        // digits 50504640, read as 80, 80, 70 and 64. With any number of digits other than eight
        // the pressures stay at -1.
        const QByteArray digits = Command.mid(3, Command.size() - 4);
        FPwvPressures = {-1, -1, -1, -1};
        if (digits.size() == 8)
            for (int i = 0; i < 4; ++i)
                FPwvPressures[i] = digits.mid(2 * i, 2).toInt(nullptr, 16);
        QueueScriptLocked(FPwvScript);
        for (const QByteArray &r : FPwvRecords)
            FQueue.push_back({-1, Pad(r, ReportDataLength)});
    }
}

void TFakeAbiDevice::QueueScriptLocked(const TScript &Script)
{
    // Appends without sending; the caller has to pump afterwards.
    for (const auto &item : Script)
        FQueue.push_back({int(item.first), Pad(item.second, BlockLength)});
}

QByteArray TFakeAbiDevice::AckFor(int Cuff, const QByteArray &Data)
{
    if (Cuff < 0)
        return "CLR";
    switch (StatusCode(Data)) {
    case 0x40: case 0x41: case 0x50: case 0x51: case 0x60: case 0x69: case 0x80: case 0x81:
    case 0x82: case 0x83: case 0x84: case 0x89: case 0x8B: case 0xB1:
        return QList<QByteArray>{"CAR", "CAL", "CBR", "CBL"}.at(Cuff);
    case 0xB0: case 0xC0: case 0xF1: case 0xF2:
        return "CLR";
    default:
        // An empty answer means no wait, so the cuff's next message can follow in the very next
        // report.
        return QByteArray(); // unlisted: the program neither acts nor answers
    }
}

void TFakeAbiDevice::PumpLocked()
{
    // An outstanding CLR holds back everything, cuff messages and records alike.
    while (FPlugged && !FAwaitsClr && !FQueue.empty()) {
        if (FQueue.front().Cuff < 0) {
            // A pulse-wave record is a report of its own, once every cuff is answered.
            if (WaitingLocked())
                return;
            // Copied, because pop_front destroys the item.
            const TItem record = FQueue.front();
            FQueue.pop_front();
            FAwaitsClr = true;
            BroadcastLocked(record.Data);
            continue;
        }
        // The next message of every cuff that waits for nothing, up to the next record.
        QByteArray blocks[4] = {Filler(RightArm), Filler(LeftArm), Filler(RightLeg), Filler(LeftLeg)};
        bool seen[4] = {false, false, false, false};
        bool any = false;
        // Stops at the next record, so no cuff message overtakes it. Example: with two messages
        // for the right arm and then one for the left, the first report carries the first of each;
        // the second right one waits for CAR.
        for (auto it = FQueue.begin(); it != FQueue.end() && it->Cuff >= 0;) {
            const int c = it->Cuff;
            if (seen[c] || !FCuffAwaits[c].isEmpty()) {
                seen[c] = true; // a cuff's messages keep their order
                ++it;
                continue;
            }
            seen[c] = true;
            blocks[c] = it->Data;
            const QByteArray ack = AckFor(c, it->Data);
            // The scan goes on after this, so messages of other cuffs still travel in the same
            // report; the loop stops after sending it.
            if (ack == "CLR")
                FAwaitsClr = true;
            else
                FCuffAwaits[c] = ack;
            any = true;
            it = FQueue.erase(it);
        }
        // Every cuff with a message is still waiting. Going on would repeat the same scan forever.
        if (!any)
            return;
        BroadcastLocked(blocks[0] + blocks[1] + blocks[2] + blocks[3]);
    }
}

void TFakeAbiDevice::BroadcastLocked(const QByteArray &Report)
{
    if (!FPlugged)
        return;
    FLastReport = Report;
    FLastSent = std::chrono::steady_clock::now();
    // With no handle open the report reaches nobody and is not kept for later openers, though a
    // message taken from the queue still waits for its answer.
    for (THandle *h : FHandles) {
        h->FReports.push_back(Report);
        ++h->FSent;
    }
    FChanged.notify_all();
}

// ---- builders ----------------------------------------------------------------------------

QByteArray TFakeAbiDevice::Tag(TCuff Cuff)
{
    static const char *const Tags[] = {"AR", "AL", "BR", "BL"};
    return Tags[Cuff];
}

QByteArray TFakeAbiDevice::Block(TCuff Cuff, int Code, const QByteArray &Payload)
{
    return Pad(Tag(Cuff) + Hex2(Code) + Payload, BlockLength);
}

QByteArray TFakeAbiDevice::Filler(TCuff Cuff)
{
    return Block(Cuff, 0x00);
}

QByteArray TFakeAbiDevice::Pressure(TCuff Cuff, int MmHg, bool Mismatch)
{
    // The code carries the ninth bit of the pressure: 260 is 0x104, sent as code 41 and the byte
    // 04. The byte is written twice, and Mismatch makes the copies differ in one bit.
    const int code = MmHg < 256 ? 0x40 : 0x41;
    const int v = MmHg & 0xFF;
    return Block(Cuff, code, Hex2(v) + Hex2(Mismatch ? v ^ 1 : v));
}

QByteArray TFakeAbiDevice::Sample(TCuff Cuff, int MmHg, int Amplitude, int Step, bool BadCheck)
{
    const int code = MmHg < 256 ? 0x50 : 0x51;
    const int p = MmHg & 0xFF;
    // The check is the XOR of the three bytes sent: 180, 20, 40 are B4, 14, 28 and give 88.
    const int check = (p ^ Amplitude ^ Step ^ (BadCheck ? 1 : 0)) & 0xFF;
    return Block(Cuff, code, Hex2(p) + Hex2(Amplitude) + Hex2(Step) + Hex2(check));
}

QByteArray TFakeAbiDevice::Result(TCuff Cuff, int PP, int Dia, int Puls, int Map, int Arr, bool BadCheck)
{
    const int check = (PP ^ Dia ^ Puls ^ Map ^ Arr ^ (BadCheck ? 1 : 0)) & 0xFF;
    // Tag, code and six hex pairs fill the 16 characters exactly, so no padding is added.
    return Block(Cuff, 0x80, Hex2(PP) + Hex2(Dia) + Hex2(Puls) + Hex2(Map) + Hex2(Arr) + Hex2(check));
}

QByteArray TFakeAbiDevice::TransitTime(TCuff Cuff, int PA, int PL, int Milliseconds, bool BadCheck)
{
    const QByteArray ms = Hex3(Milliseconds);
    // The three digits enter the check as one digit and one pair: 300 is "12C", which contributes
    // 0x1 and 0x2C. The check itself goes out as one raw byte, not as hex digits.
    const int check =
        (PA ^ PL ^ ms.left(1).toInt(nullptr, 16) ^ ms.mid(1, 2).toInt(nullptr, 16) ^ (BadCheck ? 1 : 0)) & 0xFF;
    return Block(Cuff, 0x60, Hex2(PA) + Hex2(PL) + ms + QByteArray(1, char(check)));
}

QByteArray TFakeAbiDevice::Code(TCuff Cuff, int Code)
{
    return Block(Cuff, Code);
}

QByteArray TFakeAbiDevice::PwaRecord(TCuff Cuff, const QList<int> &Samples, bool BadCheck)
{
    static const char Letters[] = {'T', 'U', 'V', 'W'};
    QByteArray record(1, Letters[Cuff]);
    int check = 0;
    // One letter, 20 values and the check at three digits each make 1 + 60 + 3 = 64 characters, a
    // full report. Missing samples count as 0, those after the twentieth are ignored.
    for (int i = 0; i < 20; ++i) {
        const int s = i < Samples.size() ? Samples.at(i) : 0;
        record += Hex3(s);
        check ^= s;
    }
    record += Hex3(check ^ (BadCheck ? 1 : 0));
    return record;
}

QByteArray TFakeAbiDevice::Report(const QByteArray &RightArmBlock, const QByteArray &LeftArmBlock,
                                  const QByteArray &RightLegBlock, const QByteArray &LeftLegBlock)
{
    // An empty block becomes the cuff's filler, so a test can give just the blocks it cares about
    // and the others keep their place.
    auto block = [](const QByteArray &B, TCuff Cuff) { return B.isEmpty() ? Filler(Cuff) : Pad(B, BlockLength); };
    return block(RightArmBlock, RightArm) + block(LeftArmBlock, LeftArm) + block(RightLegBlock, RightLeg) +
           block(LeftLegBlock, LeftLeg);
}
