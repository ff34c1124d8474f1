// Every text the operator can see goes through the translator and every shipped language has it: the texts are
// taken from the application's sources by Qt's own extractor (tr(), QT_TRANSLATE_NOOP, the pages' forms) and looked
// up in each translation file, where it must be finished (an unfinished entry is left out of the compiled language
// and shows in Chinese). The compiled languages the printer loads are asked too: an entry the compiler drops (a
// message holding two texts keeps only its last) shows in Chinese as well. A Chinese text written outside a translation
// call never reaches the translator, so the sources are also searched for one. Each failure names the file and the
// text, so a text added with tr() tells its author which entries to add.
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryDir>
#include <QTranslator>
#include <QXmlStreamReader>

namespace {

constexpr char kApplicationSources[] = WAX_SOURCE_DIR "/application";
constexpr char kTranslations[] = WAX_SOURCE_DIR "/application/translations";
constexpr char kCompiled[] = WAX_COMPILED_TRANSLATIONS;
constexpr char kEnglish[] = "en.ts";
// Only keeps a broken extractor from hanging the test.
constexpr int kExtractorMs = 120000;

struct Entry {
    QString translation;
    bool unfinished = false;
};

// Context and source text, the key Qt looks a translation up by.
using TextKey = QPair<QString, QString>;
using TranslationFile = QMap<TextKey, Entry>;

QString describe(const TextKey& key)
{
    return key.first + QStringLiteral(" \"") + key.second + QStringLiteral("\"");
}

TranslationFile readTranslationFile(const QString& path)
{
    TranslationFile entries;
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    QXmlStreamReader xml(&file);
    QString context;
    TextKey key;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == QLatin1String("name")) {
            context = xml.readElementText();
        } else if (xml.name() == QLatin1String("source")) {
            key = {context, xml.readElementText()};
        } else if (xml.name() == QLatin1String("translation")) {
            Entry entry;
            entry.unfinished = xml.attributes().value(QLatin1String("type")) == QLatin1String("unfinished");
            entry.translation = xml.readElementText();
            entries.insert(key, entry);
        }
    }
    EXPECT_FALSE(xml.hasError()) << path.toStdString() << ": " << xml.errorString().toStdString();
    return entries;
}

// The texts the application's sources hand to the translator, as Qt's extractor finds them.
TranslationFile extractedTexts(const QTemporaryDir& folder)
{
    const QString output = folder.filePath(QStringLiteral("extracted.ts"));
    QProcess extractor;
    extractor.setProcessChannelMode(QProcess::MergedChannels);
    extractor.start(QStringLiteral(WAX_LUPDATE),
                    {QStringLiteral("-recursive"), QString::fromUtf8(kApplicationSources),
                     QStringLiteral("-extensions"), QStringLiteral("cpp,h,ui"), QStringLiteral("-no-obsolete"),
                     QStringLiteral("-locations"), QStringLiteral("none"), QStringLiteral("-ts"), output});
    EXPECT_TRUE(extractor.waitForFinished(kExtractorMs));
    const QString messages = QString::fromUtf8(extractor.readAll());
    EXPECT_EQ(extractor.exitCode(), 0) << messages.toStdString();
    // A tr() the extractor cannot place (no class context) would go untranslated at run time.
    EXPECT_FALSE(messages.contains(QStringLiteral("warning"), Qt::CaseInsensitive)) << messages.toStdString();
    return readTranslationFile(output);
}

QStringList shippedTranslationFiles()
{
    return QDir(QString::fromUtf8(kTranslations)).entryList({QStringLiteral("*.ts")}, QDir::Files, QDir::Name);
}

TEST(TranslationSources, EveryOperatorTextHasAnEntryInEveryShippedLanguage)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const TranslationFile extracted = extractedTexts(folder);
    // The event table and the bottles' fault words are among them.
    ASSERT_TRUE(extracted.contains({QStringLiteral("EventHandler"), QStringLiteral("打印完成")}));
    ASSERT_TRUE(extracted.contains({QStringLiteral("MaterialBottles"), QStringLiteral("读卡器无响应")}));

    const QStringList files = shippedTranslationFiles();
    ASSERT_TRUE(files.contains(QString::fromLatin1(kEnglish)));
    const TranslationFile english = readTranslationFile(QString::fromUtf8(kTranslations) + QLatin1Char('/') +
                                                        QLatin1String(kEnglish));
    // A name or a single word ("Auto", "Type") may read the same in two languages; a phrase never does.
    const QRegularExpression word(QStringLiteral(R"re(\b[A-Za-z]{2,}\b)re"));
    for (const QString& name : files) {
        const TranslationFile shipped = readTranslationFile(QString::fromUtf8(kTranslations) + QLatin1Char('/') + name);
        const bool isEnglish = name == QLatin1String(kEnglish);
        QTranslator compiled;
        const QString compiledName = QFileInfo(name).completeBaseName() + QStringLiteral(".qm");
        ASSERT_TRUE(compiled.load(compiledName, QString::fromUtf8(kCompiled))) << compiledName.toStdString();
        QStringList faults;
        for (auto it = extracted.cbegin(); it != extracted.cend(); ++it) {
            const auto found = shipped.constFind(it.key());
            const QByteArray context = it.key().first.toUtf8();
            const QByteArray source = it.key().second.toUtf8();
            if (found == shipped.cend())
                faults << QStringLiteral("no entry for ") + describe(it.key());
            else if (found->translation.isEmpty())
                faults << QStringLiteral("empty translation of ") + describe(it.key());
            else if (found->unfinished)
                faults << QStringLiteral("unfinished translation of ") + describe(it.key());
            else if (!isEnglish && found->translation == english.value(it.key()).translation &&
                     found->translation.count(word) > 1)
                faults << QStringLiteral("the English text copied for ") + describe(it.key());
            else if (compiled.translate(context.constData(), source.constData()).isEmpty())
                faults << QStringLiteral("not in the compiled language: ") + describe(it.key());
        }
        EXPECT_TRUE(faults.isEmpty()) << "application/translations/" << name.toStdString() << ":\n  "
                                      << faults.join(QStringLiteral("\n  ")).toStdString();
    }
}

// A Chinese string literal outside a translation call is shown as it is in every language.
TEST(TranslationSources, NoChineseTextBypassesTheTranslator)
{
    // Font family names are names, not texts.
    const QStringList notTexts = {QStringLiteral("微软雅黑")};
    const QRegularExpression literal(QStringLiteral(R"re("((?:[^"\\\n]|\\.)*)")re"));
    const QRegularExpression chinese(QStringLiteral(R"re([\x{4e00}-\x{9fff}])re"));
    const QRegularExpression translationCall(
        QStringLiteral(R"re((\btr|QT_TRANSLATE_NOOP|QT_TR_NOOP|\btranslate)\(\s*("[^"]*",\s*)?$)re"));
    QStringList faults;
    QDirIterator it(QString::fromUtf8(kApplicationSources), {QStringLiteral("*.cpp"), QStringLiteral("*.h")},
                    QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
        for (int i = 0; i < lines.size(); ++i) {
            auto matches = literal.globalMatch(lines[i]);
            while (matches.hasNext()) {
                const QRegularExpressionMatch match = matches.next();
                QString content = match.captured(1);
                for (const QString& name : notTexts)
                    content.remove(name);
                if (!content.contains(chinese))
                    continue;
                // A call whose text is wrapped onto the next line opens on the line before it.
                QString before = lines[i].left(match.capturedStart());
                if (before.trimmed().isEmpty() && i > 0)
                    before = lines[i - 1];
                if (translationCall.match(before).hasMatch())
                    continue;
                faults << QDir(QString::fromUtf8(WAX_SOURCE_DIR)).relativeFilePath(path) + QLatin1Char(':') +
                              QString::number(i + 1) + QStringLiteral(": ") + match.captured(0);
            }
        }
    }
    EXPECT_TRUE(faults.isEmpty()) << "not through the translator:\n  "
                                  << faults.join(QStringLiteral("\n  ")).toStdString();
}

} // namespace
