#include "form1.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QDesktopServices>
#include <QDragEnterEvent>
#include <QFileDialog>
#include <QGroupBox>
#include <QMessageBox>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QShortcut>
#include <QTimer>

#include "dialogs.h"
#include "document_editor.h"
#include "editor.h"
#include "editor_access.h"
#include "long_work.h"
#include "qt_text.h"
#include "result_notice.h"
#include "wexlor/journal.h"
#include "wexlor/recovery_journal.h"
#include "wexlor/textfile.h"
#include "wexlor/textops.h"

namespace wexlor {
namespace {

TextEditor* MakeEditor(QWidget* parent, const char* name, QRect place)
{
    auto* editor = new TextEditor(parent);
    editor->setObjectName(QLatin1String(name));
    editor->setGeometry(place);
    return editor;
}

QPushButton* MakeButton(QWidget* parent, const char* name, const QString& caption, QRect place)
{
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(QLatin1String(name));
    button->setGeometry(place);
    // Not the default button, but Enter presses it while it has the focus
    // (Space does anyway); Escape presses none.
    button->setAutoDefault(true);
    button->setDefault(false);
    return button;
}

QGroupBox* MakeGroupBox(QWidget* parent, const char* name, const QString& caption, QRect place)
{
    auto* box = new QGroupBox(caption, parent);
    box->setObjectName(QLatin1String(name));
    box->setGeometry(place);
    return box;
}

}  // namespace

QPoint CentredPosition(QSize screen, QSize window)
{
    // Integer division in C++ truncates toward zero, as wanted: (640 - 709) / 2 == -34.
    return {(screen.width() - window.width()) / 2, (screen.height() - window.height()) / 2 - 10};
}

QPoint PlacedPosition(QRect screen, QRect available, QSize frame)
{
    const QPoint centred = screen.topLeft() + CentredPosition(screen.size(), frame);
    return {std::max(centred.x(), available.left()), std::max(centred.y(), available.top())};
}

QUrl GuideUrl() { return QUrl::fromUserInput(QStringLiteral(WEXLOR_GUIDE_HOST "/?t=" WEXLOR_GUIDE_TAG)); }

TForm1::TForm1(QWidget* parent) : QWidget(parent, Qt::Window)
{
    CreateControls();
    CreateComponents();
    BindHandlers();
    FormCreate();
    setAcceptDrops(true);
}

// The journal stops recording; one being written stays (its work is unsaved).
TForm1::~TForm1() = default;

void TForm1::CreateControls()
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Wexlor"));
    // A fixed frame with the system menu and the close button only.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    setFixedSize(703, 372);

    RichEdit1 = new DocumentEditor(this);
    RichEdit1->setObjectName(QStringLiteral("RichEdit1"));
    RichEdit1->setGeometry(97, 16, 481, 345);
    Button1 = MakeButton(this, "Button1", QStringLiteral("导入文件"), {8, 16, 81, 57});
    Button2 = MakeButton(this, "Button2", QStringLiteral("转成大写"), {8, 160, 81, 57});
    Button3 = MakeButton(this, "Button3", QStringLiteral("保存"), {8, 304, 81, 57});
    GroupBox1 = MakeGroupBox(this, "GroupBox1", QStringLiteral("源字符串"), {584, 13, 113, 97});
    RichEdit2 = MakeEditor(GroupBox1, "RichEdit2", {8, 16, 97, 73});
    GroupBox2 = MakeGroupBox(this, "GroupBox2", QStringLiteral("新的字符串"), {584, 114, 113, 97});
    RichEdit3 = MakeEditor(GroupBox2, "RichEdit3", {8, 16, 97, 73});
    Button4 = MakeButton(this, "Button4", QStringLiteral("转成ASCII"), {8, 88, 81, 57});
    Button5 = MakeButton(this, "Button5", QStringLiteral("替换"), {584, 216, 113, 49});
    Button6 = MakeButton(this, "Button6", QStringLiteral("转成小写"), {8, 232, 81, 57});
    Button7 = MakeButton(this, "Button7", QStringLiteral("统计"), {584, 264, 113, 49});
    Button8 = MakeButton(this, "Button8", QStringLiteral("淘宝导购器"), {584, 312, 113, 49});
    Notice = new ResultNotice(this, RichEdit1->viewport());
    Work = new LongWork(this, RichEdit1->viewport());

    // The Tab cycle, which does not follow the visual order.
    QWidget* const cycle[] = {RichEdit1, Button1, Button2, Button3, RichEdit2, RichEdit3,
                              Button4,   Button5, Button6, Button7, Button8};
    for (std::size_t i = 0; i + 1 < std::size(cycle); ++i)
        setTabOrder(cycle[i], cycle[i + 1]);
    RichEdit1->setFocus();
}

void TForm1::CreateComponents()
{
    OpenDialog1 = std::make_unique<FileDialog>(
        this, false,
        QStringLiteral("Text (*.txt)|*.txt|JS/CSS (*.js;*.css)|*.js;*.css|HTML (*.html;*.htm;*.shtml;*.xml;)|"
                       "*.html;*.htm;*.shtml;*.xml|All Files(*.*)|*.*"));
    OpenDialog1->dialog()->setObjectName(QStringLiteral("OpenDialog1"));

    SaveDialog1 = std::make_unique<FileDialog>(this, true, QStringLiteral("Text (*.txt)|*.txt|All Files(*.*)|*.*"));
    SaveDialog1->dialog()->setObjectName(QStringLiteral("SaveDialog1"));
    SaveDialog1->dialog()->setWindowTitle(QStringLiteral("已经完成合并。。保存起来吧！！！"));
    SaveDialog1->dialog()->setDefaultSuffix(QStringLiteral("txt"));

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(90);
    Timer1->start();

    journal_ = std::make_unique<RecoveryJournal>(RichEdit1->RecordedModel(), StateFolder());
    JournalTimer = new QTimer(this);
    JournalTimer->setObjectName(QStringLiteral("JournalTimer"));
    JournalTimer->setInterval(1000);
    JournalTimer->start();
}

void TForm1::BindHandlers()
{
    const std::pair<QPushButton*, void (TForm1::*)()> bindings[] = {
        {Button1, &TForm1::Button1Click}, {Button2, &TForm1::Button2Click}, {Button3, &TForm1::Button3Click},
        {Button4, &TForm1::Button4Click}, {Button5, &TForm1::Button5Click}, {Button6, &TForm1::Button6Click},
        {Button7, &TForm1::Button7Click}, {Button8, &TForm1::Button8Click},
    };
    for (const auto& [button, handler] : bindings)
        connect(button, &QPushButton::clicked, this,
                [this, handler = handler] { Run([this, handler] { (this->*handler)(); }); });
    // The tick shows its failures the same way; it is no command, so it
    // drops no input.
    connect(Timer1, &QTimer::timeout, this, [this] { RunGuarded(this, windowTitle(), [this] { Timer1Timer(); }); });
    connect(JournalTimer, &QTimer::timeout, this,
            [this] { RunGuarded(this, windowTitle(), [this] { JournalTimerTimer(); }); });

    // Shortcuts, named in the buttons' tooltips.
    auto shortcut = [this](const char* keys, const std::function<void()>& action) {
        connect(new QShortcut(QKeySequence(QLatin1String(keys)), this), &QShortcut::activated, this, action);
    };
    shortcut("Ctrl+O", [this] { Run([this] { Button1Click(); }); });
    shortcut("Ctrl+S", [this] { Run([this] { Button3Click(); }); });  // does nothing on an empty document
    shortcut("Ctrl+Q", [this] { close(); });
    shortcut("Ctrl+W", [this] { close(); });
    // Undo and redo act on the document wherever the focus is (a command's
    // button, say), except in the small editors, which keep their own.
    const auto document_step = [this](void (DocumentEditor::*step)()) {
        return [this, step] {
            QWidget* focus = focusWidget();
            if (focus != RichEdit2 && focus != RichEdit3)
                (RichEdit1->*step)();
        };
    };
    for (const QKeySequence& keys : QKeySequence::keyBindings(QKeySequence::Undo))
        connect(new QShortcut(keys, this), &QShortcut::activated, this, document_step(&DocumentEditor::Undo));
    QList<QKeySequence> redo = QKeySequence::keyBindings(QKeySequence::Redo);
    for (const char* keys : {"Ctrl+Y", "Ctrl+Shift+Z"}) {  // both, on every system (twice would be ambiguous)
        if (!redo.contains(QKeySequence(QLatin1String(keys))))
            redo << QKeySequence(QLatin1String(keys));
    }
    for (const QKeySequence& keys : redo)
        connect(new QShortcut(keys, this), &QShortcut::activated, this, document_step(&DocumentEditor::Redo));
    Button1->setToolTip(QStringLiteral("导入文件 (Ctrl+O)"));
    Button3->setToolTip(QStringLiteral("保存 (Ctrl+S)"));
}

namespace {

// Swallows the clicks and keys that queued up while a command worked, so
// that a second click on a busy button does not run the command again. A
// box that opens meanwhile (a timer's failure) gets its input: it would
// wait for a click that never came.
class DropQueuedInput : public QObject {
public:
    DropQueuedInput() : modal_(QApplication::activeModalWidget()) { qApp->installEventFilter(this); }
    ~DropQueuedInput() override { qApp->removeEventFilter(this); }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        return QApplication::activeModalWidget() == modal_ && IsUserInput(event->type());
    }

private:
    QPointer<QWidget> modal_;  // the modal box the command was started from, if any
};

}  // namespace

// Every command runs here: a failure is shown with the window's caption,
// the application title; input that arrived meanwhile is dropped.
void TForm1::Run(const std::function<void()>& work)
{
    RunGuarded(this, windowTitle(), work);
    DropQueuedInput drop;
    QCoreApplication::processEvents();
}

bool TForm1::RunLong(const QString& what, std::uint64_t size, const std::function<void(const Progress&)>& work)
{
    // A close asked for meanwhile comes once the work has stopped.
    const auto close_later = qScopeGuard([this] {
        if (close_when_idle_) {
            close_when_idle_ = false;
            QTimer::singleShot(0, this, &QWidget::close);
        }
    });
    if (Work->Run(what, size, work))
        return true;
    Notice->Tell(QStringLiteral("已停止%1，什么也没有改变。").arg(what));
    return false;
}

namespace {

// The busy cursor while a command works on the document (the window still
// answers: the pointer, not an hourglass alone).
class BusyCursor {
public:
    BusyCursor() { QApplication::setOverrideCursor(Qt::BusyCursor); }
    ~BusyCursor() { QApplication::restoreOverrideCursor(); }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};

// The journal writes the next whole new text of the document as what made
// it: a command with its inputs, or (an import) nothing.
class NextText {
public:
    NextText(RecoveryJournal& journal, TextCommand command, std::string_view source = {},
             std::string_view replacement = {})
        : journal_(journal)
    {
        journal_.ExpectCommand(command, source, replacement);
    }
    explicit NextText(RecoveryJournal& journal) : journal_(journal) { journal_.ExpectBase(); }
    ~NextText() { journal_.ExpectNothing(); }
    NextText(const NextText&) = delete;
    NextText& operator=(const NextText&) = delete;

private:
    RecoveryJournal& journal_;
};

// Replace and count share their preconditions: an empty document does
// nothing at all; then an empty source string is warned about. Returns
// false when the command is to stop.
bool SourceStringGiven(QWidget* form, std::string_view document, const NarrowText& source)
{
    if (document.empty())
        return false;
    if (source.empty()) {
        ShowMessage(form, NarrowFromQString(QStringLiteral("字符替换")),
                    NarrowFromQString(QStringLiteral("请输入源字符串！！！")));
        return false;
    }
    return true;
}

}  // namespace

// 淘宝导购器: the guide link, handed to the desktop's handler for web
// addresses; what becomes of it is the desktop's matter, nothing is reported.
void TForm1::Button8Click() { QDesktopServices::openUrl(GuideUrl()); }

// 导入文件: a file chosen in the import dialog becomes the document.
void TForm1::Button1Click()
{
    if (!OpenDialog1->Execute())
        return;
    ImportFile(OpenDialog1->FileName());
}

// 转成大写: letters a..z of the document become A..Z.
void TForm1::Button2Click()
{
    RunWholeTextCommand(QStringLiteral("转成大写"), TextCommand::UpperCase, QStringLiteral("已转成大写。"),
                        [](std::string_view text, const Progress& progress) { return ToUpperCase(text, progress); });
}

// 转成小写: letters A..Z of the document become a..z.
void TForm1::Button6Click()
{
    RunWholeTextCommand(QStringLiteral("转成小写"), TextCommand::LowerCase, QStringLiteral("已转成小写。"),
                        [](std::string_view text, const Progress& progress) { return ToLowerCase(text, progress); });
}

// 转成ASCII: the document becomes the decimal list of its bytes.
void TForm1::Button4Click()
{
    RunWholeTextCommand(QStringLiteral("转成ASCII"), TextCommand::CodeListing, QStringLiteral("已转成ASCII码。"),
                        [](std::string_view text, const Progress& progress) { return CodeListing(text, progress); });
}

// A command that makes the document anew from the whole of it: nothing on
// an empty document; the new text made (and prepared) beside the window when
// long, then taken over as one step of undo, journaled as `command`; the
// notice says `done`.
void TForm1::RunWholeTextCommand(const QString& what, TextCommand command, const QString& done,
                                 const std::function<NarrowText(std::string_view, const Progress&)>& make)
{
    const std::string_view document = ViewDocument(RichEdit1);
    if (document.empty())
        return;
    BusyCursor busy;
    PreparedText result;
    if (!RunLong(what, document.size(),
                 [&](const Progress& progress) { result = Document::Prepare(make(document, progress).TakeBytes()); }))
        return;
    NextText next(*journal_, command);
    WriteEditor(RichEdit1, std::move(result));
    Notice->Tell(done);
}

// 保存: the document is written to a file chosen in the save dialog.
void TForm1::Button3Click() { SaveDocument(); }

// The creation handler: centres the window on the primary screen, 10
// pixels above the middle, and makes its caption the application title.
void TForm1::FormCreate()
{
    Place();
    QCoreApplication::setApplicationName(windowTitle());
}

// The outer frame centred on the primary screen, 10 pixels above the middle.
void TForm1::Place()
{
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(PlacedPosition(screen->geometry(), screen->availableGeometry(), frameGeometry().size()));
}

bool TForm1::event(QEvent* event)
{
    // Before a window manager frames the window its frame is unknown, and
    // the window was placed by its inner size; once the frame is there, the
    // window is placed again, once, so that the frame sits where it should.
    const bool handled = QWidget::event(event);
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::WindowActivate:
        if (!placed_with_frame_ && isVisible() && frameGeometry().size() != size()) {
            placed_with_frame_ = true;
            Place();
        }
        break;
    default:
        break;
    }
    return handled;
}

// 替换: every occurrence of the source string becomes the new string.
void TForm1::Button5Click()
{
    const std::string_view document = ViewDocument(RichEdit1);
    const NarrowText source = document.empty() ? NarrowText() : ReadEditor(RichEdit2);
    if (!SourceStringGiven(this, document, source))
        return;
    BusyCursor busy;
    const NarrowText replacement = ReadEditor(RichEdit3);
    std::size_t count = 0;
    PreparedText result;
    if (!RunLong(QStringLiteral("替换"), document.size(), [&](const Progress& progress) {
            // Counted first: with nothing to replace no new text is made.
            count = Count(document, source.view(), progress.Part(0, 2));
            if (count > 0)
                result = Document::Prepare(
                    Replace(document, source.view(), replacement.view(), progress.Part(1, 2)).TakeBytes());
        }))
        return;
    if (count == 0) {
        // Nothing to replace: the document and its undo stay.
        Notice->Tell(QStringLiteral("没有找到源字符串，未替换。"));
        return;
    }
    {
        NextText next(*journal_, TextCommand::Replace, source.view(), replacement.view());
        WriteEditor(RichEdit1, std::move(result));
    }
    Notice->Tell(QStringLiteral("已替换 %1 处。").arg(count));
}

// 统计: the number of occurrences of the source string, in a box.
void TForm1::Button7Click()
{
    const std::string_view document = ViewDocument(RichEdit1);
    const NarrowText source = document.empty() ? NarrowText() : ReadEditor(RichEdit2);
    if (!SourceStringGiven(this, document, source))
        return;
    std::size_t count = 0;
    {
        BusyCursor busy;
        if (!RunLong(QStringLiteral("统计"), document.size(),
                     [&](const Progress& progress) { count = Count(document, source.view(), progress); }))
            return;
    }
    ShowMessage(this, NarrowFromQString(QStringLiteral("字符统计")), CountMessage(count, source.view()));
}

// ---- import, save and closing --------------------------------------------------

void TForm1::ImportFile(const std::filesystem::path& name)
{
    OpenDialog1->Remember(name);
    LoadedText loaded;
    {
        BusyCursor busy;
        std::error_code no_size;
        const std::uintmax_t size = std::filesystem::file_size(name, no_size);
        PreparedText text;
        std::uint64_t checksum = 0;
        if (!RunLong(QStringLiteral("导入 %1").arg(QtFileName(name.filename())), no_size ? 0 : size,
                     [&](const Progress& progress) {
                         loaded = ImportTextFile(name, progress);
                         text = Document::Prepare(std::move(loaded.text).TakeBytes());
                         checksum = JournalChecksum(text.View());
                     }))
            return;
        {
            NextText next(*journal_);
            WriteEditor(RichEdit1, std::move(text));
        }
        MarkUnmodified();
        journal_->SetFileBase(name, checksum);
    }
    Notice->Tell(QStringLiteral("已导入 %1。").arg(QtFileName(name.filename())));
    if (loaded.replaced > 0) {
        // Saving now would write '?' over those characters of the original.
        ShowMessage(this, NarrowFromQString(windowTitle()),
                    NarrowFromQString(QStringLiteral("有 %1 个字符无法用 GBK 表示，已替换为“?”。保存时请勿覆盖原文件。")
                                          .arg(loaded.replaced)));
    }
    if (!loaded.leftover_copy.empty()) {
        // An earlier save of this file was interrupted; its old text is there.
        ShowMessage(this, NarrowFromQString(windowTitle()),
                    NarrowFromQString(QStringLiteral("此文件上次保存时被中断，保存前的内容留在副本中：\n%1\n"
                                                     "请查看后将副本移走，然后才能在原处保存此文件。")
                                          .arg(QtFileName(loaded.leftover_copy))));
    }
}

void TForm1::OpenFile(const std::filesystem::path& name)
{
    Run([this, name] { ImportFile(name); });
}

bool TForm1::SaveDocument()
{
    if (EditorIsEmpty(RichEdit1))
        return false;
    if (!SaveDialog1->Execute())
        return false;
    BusyCursor busy;
    const std::filesystem::path file = SaveDialog1->FileName();
    const std::string_view document = ViewDocument(RichEdit1);
    std::uint64_t checksum = 0;
    if (!RunLong(QStringLiteral("保存 %1").arg(QtFileName(file.filename())), document.size(),
                 [&](const Progress& progress) {
                     WriteTextFile(file, document, progress);
                     checksum = JournalChecksum(document);
                 }))
        return false;
    MarkUnmodified();
    journal_->SetFileBase(file, checksum);
    Notice->Tell(QStringLiteral("已保存 %1。").arg(QtFileName(SaveDialog1->FileName().filename())));
    return true;
}

void TForm1::MarkUnmodified() { RichEdit1->MarkSaved(); }

// Changed since the last import or save (a change taken back by hand counts
// as none).
bool TForm1::IsModified() const { return RichEdit1->Modified(); }

void TForm1::closeEvent(QCloseEvent* event)
{
    if (Work->Running()) {
        // Long work first stops (asked), then the window closes as always.
        event->ignore();
        QMessageBox box(QMessageBox::Question, windowTitle(), QStringLiteral("正在工作。要停止它并关闭窗口吗？"),
                        QMessageBox::NoButton, this);
        QPushButton* stop = box.addButton(QStringLiteral("停止并关闭"), QMessageBox::AcceptRole);
        QPushButton* go_on = box.addButton(QStringLiteral("继续工作"), QMessageBox::RejectRole);
        box.setDefaultButton(go_on);
        box.setEscapeButton(go_on);
        box.exec();
        if (box.clickedButton() == stop) {
            if (Work->Running()) {
                close_when_idle_ = true;
                Work->Stop();
            } else {  // it ended while the question was asked
                QTimer::singleShot(0, this, &QWidget::close);
            }
        }
        return;
    }
    if (!IsModified()) {
        journal_->Discard();
        event->accept();
        return;
    }
    QMessageBox box(QMessageBox::Question, windowTitle(), QStringLiteral("文档已修改。关闭前要保存吗？"),
                    QMessageBox::NoButton, this);
    QPushButton* save = box.addButton(QStringLiteral("保存"), QMessageBox::AcceptRole);
    QPushButton* discard = box.addButton(QStringLiteral("不保存"), QMessageBox::DestructiveRole);
    QPushButton* cancel = box.addButton(QStringLiteral("取消"), QMessageBox::RejectRole);
    box.setDefaultButton(save);
    box.setEscapeButton(cancel);
    box.exec();
    if (box.clickedButton() == discard) {
        journal_->Discard();
        event->accept();
        return;
    }
    bool saved = false;
    if (box.clickedButton() == save)
        RunGuarded(this, windowTitle(), [this, &saved] { saved = SaveDocument(); });
    if (saved)
        event->accept();
    else
        event->ignore();  // cancelled, or the save failed: the window and the text stay
}

// A file dropped from a file manager is imported; of several, the first.
void TForm1::dragEnterEvent(QDragEnterEvent* event)
{
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void TForm1::dragMoveEvent(QDragMoveEvent* event)
{
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void TForm1::dropEvent(QDropEvent* event)
{
    const QList<QUrl> urls = event->mimeData()->urls();
    if (urls.isEmpty())
        return;
    event->acceptProposedAction();
    const QUrl url = urls.first();
    Run([this, url] {
        if (!url.isLocalFile())
            throw FileError("Cannot open file \"" + url.toDisplayString().toStdString() + "\". Not a local file");
        ImportFile(NativePath(url.toLocalFile()));
    });
}

// The availability rule: the six document commands follow the document.
void TForm1::Timer1Timer()
{
    const bool available = !EditorIsEmpty(RichEdit1);
    for (QPushButton* button : {Button2, Button3, Button4, Button5, Button6, Button7})
        button->setEnabled(available);
}

// ---- the recovery journal -------------------------------------------------------

// Once a second: what was written is made durable; a journal whose text is
// back to its base goes; a journal that could not be written is told of once.
void TForm1::JournalTimerTimer()
{
    journal_->Sync();
    if (journal_->Writing() && !IsModified())
        journal_->Discard();
    const std::string failure = journal_->TakeFailure();
    if (!failure.empty())
        ShowMessage(this, NarrowFromQString(windowTitle()),
                    NarrowFromQString(QStringLiteral("无法写入恢复文件，程序意外退出时未保存的修改可能丢失：\n%1")
                                          .arg(QString::fromLocal8Bit(failure.c_str()))));
}

bool TForm1::OfferLeftWork()
{
    bool restored = false;
    RunGuarded(this, windowTitle(), [this, &restored] {
        for (const std::filesystem::path& path : LeftJournals(StateFolder())) {
            if ((restored = OfferJournal(path)))
                break;
        }
    });
    return restored;
}

void TForm1::Start(const std::filesystem::path& file)
{
    const bool restored = OfferLeftWork();
    if (file.empty())
        return;
    if (restored) {
        ShowMessage(
            this, NarrowFromQString(windowTitle()),
            NarrowFromQString(QStringLiteral("已恢复上次未保存的修改，因此没有导入 %1。").arg(QtFileName(file))));
        return;
    }
    OpenFile(file);
}

bool TForm1::OfferJournal(const std::filesystem::path& path)
{
    std::optional<LeftJournal> left = TakeLeftJournal(path);
    if (!left)
        return false;  // another program has taken it meanwhile
    if (!left->content.has_base) {
        // Killed while it was being started, from another version, or no
        // journal at all: nothing in it can be restored.
        left->file->Remove();
        ShowMessage(
            this, NarrowFromQString(windowTitle()),
            NarrowFromQString(
                QStringLiteral("恢复文件无法读取，其中没有可以恢复的内容，已删除：\n%1").arg(QtFileName(path))));
        return false;
    }
    const JournalBase& base = left->content.base;
    const QString name = base.kind == JournalBase::Kind::File
                             ? QtFileName(std::filesystem::path(std::u8string(base.file.begin(), base.file.end())))
                             : QStringLiteral("（未保存的新文档）");
    QString text =
        QStringLiteral("上次未保存的修改可以恢复。\n\n文件：%1\n最后修改：%2")
            .arg(name,
                 QDateTime::fromSecsSinceEpoch(left->last_change).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    if (left->base_changed)
        text += left->base_text ? QStringLiteral("\n\n原文件此后已被更改，将从恢复文件中保存的原文恢复。")
                                : QStringLiteral("\n\n原文件此后已被更改，这些修改无法恢复。");
    if (!left->content.problem.empty())
        text += QStringLiteral("\n\n恢复文件的末尾不完整，只能恢复其中完整的部分。");
    QMessageBox box(QMessageBox::Question, windowTitle(), text, QMessageBox::NoButton, this);
    box.setObjectName(QStringLiteral("RecoveryBox"));
    QPushButton* restore = box.addButton(QStringLiteral("恢复"), QMessageBox::AcceptRole);
    QPushButton* discard = box.addButton(QStringLiteral("放弃"), QMessageBox::DestructiveRole);
    QPushButton* later = box.addButton(QStringLiteral("以后再说"), QMessageBox::RejectRole);
    restore->setEnabled(left->base_text.has_value());
    box.setDefaultButton(left->base_text ? restore : later);
    box.setEscapeButton(later);
    box.exec();
    if (box.clickedButton() == discard) {
        left->file->Remove();
        return false;
    }
    if (box.clickedButton() != restore)
        return false;  // it stays for the next start
    const std::size_t steps = left->content.steps.size();
    std::size_t applied = 0;
    RichEdit1->Rebuild([&](Document&) { applied = journal_->Restore(std::move(*left)); });
    if (applied < steps)
        ShowMessage(this, NarrowFromQString(windowTitle()),
                    NarrowFromQString(
                        QStringLiteral("恢复文件中有 %1 步修改无法重做，已恢复到此前的一步。").arg(steps - applied)));
    return true;
}

}  // namespace wexlor
