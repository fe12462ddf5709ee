/*
 * Shows the raw samples of one measure in a modal grid, read straight from four blob columns of
 * its measures row. Execute fills the dialog once before showing it and keeps the window placement
 * around exec(). FillData first decodes the blobs into zero-filled arrays of fixed size and sizes
 * the grid from those afterwards, so a missing transaction or row gives a single row of zeros, not
 * an error.
 */
#include "vitalog/abi/FrmPWARawData.h"

#include "qvu/db/QvuFBStatement.h"
#include "qvu/ui/QvuMisc.h"
#include "qvu/ui/QvuQuantumGrid.h"
#include "vitalog/devices/UntDeviceHost.h"
#include "vitalog/devices/UntOszProfile.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QStandardItemModel>
#include <QVBoxLayout>
#include <QtEndian>

#include <array>
#include <cstring>

int TFrmPWARawData::Execute(QWidget *Owner, int MeID)
{
    TFrmPWARawData form(Owner, MeID);
    form.FillData();
    RestoreFormPlacement(&form);
    const int result = form.exec();
    SaveFormPlacement(&form);
    return result;
}

TFrmPWARawData::TFrmPWARawData(QWidget *Owner, int MeID) : QDialog(Owner), FMeID(MeID)
{
    setObjectName(QStringLiteral("FrmPWARawData"));
    setWindowTitle(QStringLiteral("PWA - Rhodaten"));
    resize(520, 600);
    VwRawData = new TQxcGridTableView(this);
    VwRawData->setObjectName(QStringLiteral("VwRawData"));
    VwRawData->DataController()->setColumnCount(5);
    VwRawData->DataController()->setHorizontalHeaderLabels({QStringLiteral("#"), QStringLiteral("Arm links"),
                                                           QStringLiteral("Arm rechts"), QStringLiteral("Bein links"),
                                                           QStringLiteral("Bein rechts")});
    BtnClose = new QPushButton(QStringLiteral("S&chließen"), this);
    BtnClose->setObjectName(QStringLiteral("BtnClose"));
    connect(BtnClose, &QPushButton::clicked, this, &QDialog::reject);
    auto *bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(BtnClose);
    auto *main = new QVBoxLayout(this);
    main->addWidget(VwRawData, 1);
    main->addLayout(bottom);
}

void TFrmPWARawData::FillData()
{
    TBusy busy;
    using TSamples = std::array<qint32, TOszProfile::PWADataSize>;
    std::array<TSamples, 4> columns{}; // left arm, right arm, left leg, right leg; zero-filled
    if (TFBTransaction *tr = DeviceDefaultTransaction()) {
        // The field order here has to match both the columns array and the grid columns from
        // ColTopLeft on, since all three are addressed with the same index c.
        TFBStatement st(*tr, QStringLiteral("select pwa_left_top, pwa_right_top, pwa_left_bottom, pwa_right_bottom "
                                            "from measures where me_id = :meid"));
        st.ParamByName(QStringLiteral("meid")).SetAsInteger(FMeID);
        st.Execute();
        for (int c = 0; st.HasRow() && c < 4; ++c) {
            const QByteArray blob = st.Fields(c).AsBytes();
            // A longer blob is cut to PWADataSize samples and a shorter one leaves zeros behind
            // it. The division by 4 drops an incomplete last sample, so 10 bytes give 2 values.
            const qsizetype bytes = std::min<qsizetype>(blob.size(), qsizetype(sizeof(TSamples)));
            for (qsizetype i = 0; i < bytes / 4; ++i)
                columns[size_t(c)][size_t(i)] = qFromLittleEndian<qint32>(blob.constData() + 4 * i);
        }
    }
    int last[4];
    int rows = 0;
    for (int c = 0; c < 4; ++c) {
        int i = TOszProfile::PWADataSize - 1;
        // Trailing values of zero or below count as unused, while those inside the curve stay: 5,
        // -3, 7, 0, 0 gives last = 2 and three rows. Stopping at index 0 keeps one sample even for
        // a column of zeros.
        while (i > 0 && columns[size_t(c)][size_t(i)] <= 0)
            --i;
        last[c] = i;
        rows = c == 0 ? i + 1 : std::max(rows, i + 1);
    }
    QStandardItemModel *data = VwRawData->DataController();
    VwRawData->SetRecordCount(rows);
    for (int r = 0; r < rows; ++r) {
        data->setData(data->index(r, ColRowNum), r + 1);
        // Cells past a column's own last sample are not written, so a shorter column ends in
        // blanks, not in zeros that look measured.
        for (int c = 0; c < 4; ++c)
            if (r <= last[c])
                data->setData(data->index(r, ColTopLeft + c), columns[size_t(c)][size_t(r)]);
    }
}
