#pragma once

#include "core/figurerules.h"
#include "protocol/protocolfile.h"
#include "protocol/protocoltable.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

// The maker's texts that the page carries around the protocol.
struct ReportBranding
{
    QString makerComment = QStringLiteral("Chronavik Zeitmesstechnik - www.chronavik.example");
    QString description
        = QStringLiteral("Chronavik misst Bedienungszeiten am Drive-in: jedes Auto, jede Sekunde.");
    QString webDesigner = QStringLiteral("Chronavik Zeitmesstechnik");
    QString makerUrl = QStringLiteral("https://www.chronavik.example/");
    QString brandFirst = QStringLiteral("Chrona");
    QString brandSecond = QStringLiteral("vik");
    QString brandSuffix = QStringLiteral("soft");
    QString companyWord = QStringLiteral("Zeitmesstechnik");
};

struct ReportInputs
{
    QString applicationTitle;
    int finishedCars = 0;
    QString averageCaption;
    QString averageToolTip = QStringLiteral("Durchschnittszeit");
    QDateTime now;
    QLocale locale;
    ReportBranding branding;
    // More left-out cars than this share make the protocol's figures "auffällig".
    double conspicuousShare = FigureSettings().conspicuousShare;
};

// The whole page as ISO-8859-1 bytes with CR LF line ends. Texts from the table are escaped, so a
// loaded file cannot inject markup; characters outside ISO-8859-1 become character references.
QByteArray HtmlReportBytes(const ProtocolTable &table, const ReportInputs &inputs);

// Replaces the file atomically; NotCreated when it cannot be created.
SaveOutcome WriteHtmlReport(
    const QString &fileName, const ProtocolTable &table, const ReportInputs &inputs);

// The message shown when the page cannot be created.
QString ReportNotCreatedMessage(const QString &fileName);
