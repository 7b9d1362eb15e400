#include "window/main_window.h"

#include <QCloseEvent>
#include <QDesktopServices>
#include <QDragEnterEvent>
#include <QGroupBox>
#include <QMimeData>
#include <QPushButton>
#include <QShortcut>
#include <QTimer>

#include "bars/document_bars.h"
#include "bars/find_bar.h"
#include "bars/line_bar.h"
#include "batch/batch_convert_dialog.h"
#include "commands/close_questions.h"
#include "commands/document_commands.h"
#include "commands/file_commands.h"
#include "editor/document_editor.h"
#include "editor/editor_access.h"
#include "editor/qt_text.h"
#include "editor/text_editor.h"
#include "long_work/input_gate.h"
#include "long_work/long_work.h"
#include "recovery/journal_keeper.h"
#include "recovery/recovery_offer.h"
#include "wexlor/textfile.h"
#include "window/dialogs.h"
#include "window/result_notice.h"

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

QUrl GuideUrl() { return QUrl::fromUserInput(QStringLiteral(WEXLOR_GUIDE_HOST "/?t=" WEXLOR_GUIDE_TAG)); }

MainWindow::MainWindow(QWidget* parent) : QWidget(parent, Qt::Window)
{
    LayOut();
    CreateParts();
    Wire();
    AddShortcuts();
    PlaceOnPrimaryScreen(this);  // centred on the primary screen, 10 pixels above the middle
    QCoreApplication::setApplicationName(windowTitle());
    setAcceptDrops(true);
}

// The journal goes first: it records the document, which goes with the
// window's children.
MainWindow::~MainWindow() { delete journal_; }

// The stored layout: a fixed window, its controls where they were put.
void MainWindow::LayOut()
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Wexlor"));
    // A fixed frame with the system menu and the close button only.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    setFixedSize(703, 372);

    document_ = new DocumentEditor(this);
    document_->setObjectName(QStringLiteral("RichEdit1"));
    document_->setGeometry(97, 16, 481, 345);
    import_button_ = MakeButton(this, "Button1", QStringLiteral("导入文件"), {8, 16, 81, 57});
    upper_case_button_ = MakeButton(this, "Button2", QStringLiteral("转成大写"), {8, 160, 81, 57});
    save_button_ = MakeButton(this, "Button3", QStringLiteral("保存"), {8, 304, 81, 57});
    source_box_ = MakeGroupBox(this, "GroupBox1", QStringLiteral("源字符串"), {584, 13, 113, 97});
    source_ = MakeEditor(source_box_, "RichEdit2", {8, 16, 97, 73});
    replacement_box_ = MakeGroupBox(this, "GroupBox2", QStringLiteral("新的字符串"), {584, 114, 113, 97});
    replacement_ = MakeEditor(replacement_box_, "RichEdit3", {8, 16, 97, 73});
    listing_button_ = MakeButton(this, "Button4", QStringLiteral("转成ASCII"), {8, 88, 81, 57});
    replace_button_ = MakeButton(this, "Button5", QStringLiteral("替换"), {584, 216, 113, 49});
    lower_case_button_ = MakeButton(this, "Button6", QStringLiteral("转成小写"), {8, 232, 81, 57});
    count_button_ = MakeButton(this, "Button7", QStringLiteral("统计"), {584, 264, 113, 49});
    guide_button_ = MakeButton(this, "Button8", QStringLiteral("淘宝导购器"), {584, 312, 113, 49});

    // The Tab cycle, which does not follow the visual order.
    QWidget* const cycle[] = {document_,    import_button_,  upper_case_button_, save_button_,       source_,
                              replacement_, listing_button_, replace_button_,    lower_case_button_, count_button_,
                              guide_button_};
    for (std::size_t i = 0; i + 1 < std::size(cycle); ++i)
        setTabOrder(cycle[i], cycle[i + 1]);
    document_->setFocus();
}

void MainWindow::CreateParts()
{
    notice_ = new ResultNotice(this, document_->viewport());
    work_ = new LongWork(this, document_->viewport(), notice_);
    journal_ = new JournalKeeper(this, document_, notice_, document_->viewport());
    context_ = {this, document_, notice_, work_, journal_};
    document_commands_ = std::make_unique<DocumentCommands>(context_, source_, replacement_);
    file_commands_ = std::make_unique<FileCommands>(context_);
    recovery_ = std::make_unique<RecoveryOffer>(context_);
    bars_ = new DocumentBars(this, document_);
    find_bar_ = new FindBar(context_, bars_);
    line_bar_ = new LineBar(context_, bars_);

    availability_timer_ = new QTimer(this);
    availability_timer_->setObjectName(QStringLiteral("Timer1"));
    availability_timer_->setInterval(90);
    availability_timer_->start();
}

void MainWindow::Wire()
{
    const std::pair<QPushButton*, void (MainWindow::*)()> bindings[] = {
        {import_button_, &MainWindow::ImportChosenFile}, {upper_case_button_, &MainWindow::ConvertToUpperCase},
        {save_button_, &MainWindow::SaveDocument},       {listing_button_, &MainWindow::ConvertToCodeListing},
        {replace_button_, &MainWindow::ReplaceAll},      {lower_case_button_, &MainWindow::ConvertToLowerCase},
        {count_button_, &MainWindow::CountOccurrences},  {guide_button_, &MainWindow::OpenGuide},
    };
    for (const auto& [button, command] : bindings)
        connect(button, &QPushButton::clicked, this, [this, button = button, command = command] {
            Run(button->text(), [this, command] { (this->*command)(); });
        });
    connect(work_, &LongWork::RunningChanged, this, &MainWindow::UpdateAvailability);
    connect(document_, &DocumentEditor::zoomChanged, this,
            [this](int percent) { notice_->Tell(QStringLiteral("缩放 %1%").arg(percent)); });
    // Undo and redo say what they undid or redid.
    connect(document_, &DocumentEditor::stepTaken, this, [this](bool undo, const QString& what) {
        notice_->Tell((undo ? QStringLiteral("已撤销：%1。") : QStringLiteral("已重做：%1。")).arg(what));
    });
    // Text that entered the document with characters GBK lacks says so.
    connect(document_, &DocumentEditor::questionMarksWritten, this, [this](qsizetype count) {
        notice_->Tell(QStringLiteral("已写入 %1 个“?”，代替 GBK 无法表示的字符。").arg(count));
    });
    // The small editors' line breaks follow the document's, so that a
    // source string typed over lines matches its lines.
    for (TextEditor* editor : {source_, replacement_})
        editor->FollowLineBreaks([document = document_] { return document->Model().LineBreak() == "\n"; });
    // The tick shows its failures the same way; it is no command, so it
    // drops no input.
    connect(availability_timer_, &QTimer::timeout, this,
            [this] { RunGuarded(this, windowTitle(), [this] { UpdateAvailability(); }); });
}

void MainWindow::AddShortcuts()
{
    // Named in the buttons' tooltips.
    auto shortcut = [this](const char* keys, const std::function<void()>& action) {
        connect(new QShortcut(QKeySequence(QLatin1String(keys)), this), &QShortcut::activated, this, action);
    };
    shortcut("Ctrl+O", [this] { Run(import_button_->text(), [this] { ImportChosenFile(); }); });
    shortcut("Ctrl+S", [this] { Run(save_button_->text(), [this] { SaveDocument(); }); });  // nothing when empty
    shortcut("Ctrl+F", [this] { find_bar_->Open(); });
    shortcut("F3", [this] { Run(QStringLiteral("查找"), [this] { find_bar_->FindNext(); }); });
    shortcut("Shift+F3", [this] { Run(QStringLiteral("查找"), [this] { find_bar_->FindPrevious(); }); });
    shortcut("Ctrl+G", [this] { line_bar_->Open(); });
    shortcut("Ctrl++", [this] { document_->ZoomBy(1); });
    shortcut("Ctrl+=", [this] { document_->ZoomBy(1); });
    shortcut("Ctrl+-", [this] { document_->ZoomBy(-1); });
    shortcut("Ctrl+0", [this] { document_->ResetZoom(); });
    shortcut("Ctrl+Q", [this] { close(); });
    shortcut("Ctrl+W", [this] { close(); });
    import_button_->setToolTip(QStringLiteral("导入文件 (Ctrl+O)"));
    save_button_->setToolTip(QStringLiteral("保存 (Ctrl+S)"));
    // Undo and redo act on the document wherever the focus is (a command's
    // button, say), except in the small editors, which keep their own.
    const auto document_step = [this](void (DocumentEditor::*step)()) {
        return [this, step] {
            QWidget* focus = focusWidget();
            if (focus != source_ && focus != replacement_)
                (document_->*step)();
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
}

void MainWindow::Run(const QString& action, const std::function<void()>& command)
{
    RunGuarded(this, windowTitle(), command, action);
    DropQueuedInput();
}

void MainWindow::ImportChosenFile() { file_commands_->ChooseAndImport(); }
void MainWindow::ConvertToUpperCase() { document_commands_->RunWholeText(TextCommand::UpperCase); }
void MainWindow::ConvertToLowerCase() { document_commands_->RunWholeText(TextCommand::LowerCase); }
void MainWindow::ConvertToCodeListing() { document_commands_->RunWholeText(TextCommand::CodeListing); }
void MainWindow::ReplaceAll() { document_commands_->ReplaceAll(); }
void MainWindow::CountOccurrences() { document_commands_->CountOccurrences(); }
void MainWindow::SaveDocument() { file_commands_->ChooseAndSave(); }

// 淘宝导购器: the guide link, handed to the desktop's handler for web
// addresses; what becomes of it is the desktop's matter, nothing is reported.
void MainWindow::OpenGuide() { QDesktopServices::openUrl(GuideUrl()); }

void MainWindow::UpdateAvailability()
{
    // While long work runs no command is there, for a screen reader's Press
    // too (a disabled button refuses it).
    const bool idle = !work_->Running();
    const bool available = idle && !EditorIsEmpty(document_);
    for (QPushButton* button :
         {upper_case_button_, save_button_, listing_button_, replace_button_, lower_case_button_, count_button_})
        button->setEnabled(available);
    import_button_->setEnabled(idle);
    bars_->setEnabled(idle);
}

void MainWindow::OpenFile(const std::filesystem::path& name)
{
    Run(import_button_->text(), [this, name] { file_commands_->Import(name); });
}

bool MainWindow::OfferLeftWork() { return recovery_->OfferLeftWork(); }

void MainWindow::Start(const std::filesystem::path& file)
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

void MainWindow::closeEvent(QCloseEvent* event)
{
    event->setAccepted(MayClose(
        context_, [this] { return file_commands_->ChooseAndSave(); }, [this] { close(); }));
}

// A file dropped from a file manager is imported; a folder, or several
// files, open 批量转换.
void MainWindow::dragEnterEvent(QDragEnterEvent* event)
{
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void MainWindow::dragMoveEvent(QDragMoveEvent* event)
{
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event)
{
    const QList<QUrl> urls = event->mimeData()->urls();
    if (urls.isEmpty())
        return;
    event->acceptProposedAction();
    const QUrl url = urls.first();
    std::error_code no_folder;
    if (urls.size() > 1 || (url.isLocalFile() && std::filesystem::is_directory(PathOfUrl(url), no_folder))) {
        std::vector<std::filesystem::path> paths;
        for (const QUrl& dropped : urls)
            if (dropped.isLocalFile())
                paths.push_back(PathOfUrl(dropped));
        // Opened once the drop has ended (the file manager waits for it).
        QTimer::singleShot(0, this, [this, paths] {
            BatchConvertDialog dialog(this, paths);
            dialog.exec();
        });
        return;
    }
    Run(import_button_->text(), [this, url] {
        if (!url.isLocalFile())
            throw FileError("Cannot open file \"" + url.toDisplayString().toStdString() + "\". Not a local file");
        file_commands_->Import(PathOfUrl(url));
    });
}

}  // namespace wexlor
