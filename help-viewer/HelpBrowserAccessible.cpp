#include "help-viewer/HelpBrowserAccessible.h"

#include "help-viewer/lxhilfemain.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QDesktopServices>
#include <QPointer>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTextFragment>
#include <QVector>
#include <algorithm>
#include <memory>

namespace lxhilfe {

namespace {

const char* const kHelpDocument = "lxhilfe.accessibleDocument";

struct Link {
    QString href;
    QString text;
    int start = 0;
    int end = 0;
};

// The links of the page in reading order; neighbouring fragments of one link are one link.
QVector<Link> linksOf(const QTextDocument* document) {
    QVector<Link> links;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid() || !fragment.charFormat().isAnchor() ||
                fragment.charFormat().anchorHref().isEmpty())
                continue;
            const QString href = fragment.charFormat().anchorHref();
            if (!links.isEmpty() && links.back().href == href && links.back().end == fragment.position()) {
                links.back().text += fragment.text();
                links.back().end = fragment.position() + fragment.length();
                continue;
            }
            links.push_back(
                {href, fragment.text(), fragment.position(), fragment.position() + fragment.length()});
        }
    }
    for (Link& l : links)
        l.text = l.text.simplified();
    return links;
}

QRect globalRect(QTextBrowser* browser, int start, int end) {
    QTextCursor from(browser->document());
    from.setPosition(start);
    QTextCursor to(browser->document());
    to.setPosition(end);
    const QRect r = browser->cursorRect(from).united(browser->cursorRect(to));
    return QRect(browser->viewport()->mapToGlobal(r.topLeft()), r.size());
}

void follow(QTextBrowser* browser, const QString& href) {
    const QUrl url = browser->source().resolved(QUrl(href));
    if (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https") ||
        url.scheme() == QLatin1String("mailto"))
        QDesktopServices::openUrl(url);
    else
        browser->setSource(url);
}

class HelpDocument;

// One link of the page.
class LinkItem : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    LinkItem(HelpDocument* document, int index) : m_document(document), m_index(index) {}

    bool isValid() const override;
    QObject* object() const override { return nullptr; }
    QWindow* window() const override;
    QAccessibleInterface* parent() const override;
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text t) const override;
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override;
    QAccessible::Role role() const override { return QAccessible::Link; }
    QAccessible::State state() const override;
    void* interface_cast(QAccessible::InterfaceType t) override {
        return t == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
    }

    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& name) override;
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    const Link* link() const;
    HelpDocument* m_document;
    int m_index;
};

// The page: a document with its text and its links.
class HelpDocument : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit HelpDocument(QTextBrowser* browser)
        : QAccessibleWidget(browser, QAccessible::Document), m_context(std::make_unique<QObject>()) {
        // A new page brings new links: the items of the old one go. (The connections end with
        // this interface, which Qt may delete before the browser.)
        QObject::connect(browser->document(), &QTextDocument::contentsChanged, m_context.get(),
                         [this] { dropLinks(); });
        QObject::connect(browser, &QTextBrowser::sourceChanged, m_context.get(), [this] { dropLinks(); });
        // Tab from link to link: the link reached has the focus.
        QObject::connect(browser, qOverload<const QUrl&>(&QTextBrowser::highlighted), m_context.get(),
                         [this](const QUrl& url) {
                             if (url.isEmpty())
                                 return;
                             const int index = focusedLink();
                             if (index < 0)
                                 return;
                             QAccessibleEvent focus(this, QAccessible::Focus);
                             focus.setChild(index);
                             QAccessible::updateAccessibility(&focus);
                         });
    }
    ~HelpDocument() override { dropLinks(); }

    QTextBrowser* browser() const { return static_cast<QTextBrowser*>(widget()); }
    const QVector<Link>& links() const {
        if (!m_linksRead) {
            m_links = linksOf(browser()->document());
            m_items.fill(0, m_links.size());
            m_linksRead = true;
        }
        return m_links;
    }
    // The link the keyboard stands on (the browser selects it), or -1.
    int focusedLink() const {
        const QTextCursor c = browser()->textCursor();
        if (!c.hasSelection())
            return -1;
        const QVector<Link>& all = links();
        for (int i = 0; i < all.size(); ++i)
            if (all[i].start == c.selectionStart() && all[i].end == c.selectionEnd())
                return i;
        return -1;
    }

    void* interface_cast(QAccessible::InterfaceType t) override {
        if (t == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(t);
    }

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name) {
            const QString title = browser()->documentTitle().trimmed();
            if (!title.isEmpty())
                return title;
            return browser()->window()->windowTitle();
        }
        if (t == QAccessible::Value)
            return {};
        return QAccessibleWidget::text(t);
    }
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.readOnly = true;
        s.selectableText = true;
        s.multiLine = true;
        return s;
    }

    int childCount() const override { return int(links().size()); }
    QAccessibleInterface* child(int index) const override {
        if (index < 0 || index >= childCount())
            return nullptr;
        if (!m_items[index]) {
            auto* item = new LinkItem(const_cast<HelpDocument*>(this), index);
            m_items[index] = QAccessible::registerAccessibleInterface(item);
        }
        return QAccessible::accessibleInterface(m_items[index]);
    }
    int indexOfChild(const QAccessibleInterface* iface) const override {
        for (int i = 0; i < m_items.size(); ++i)
            if (m_items[i] && QAccessible::accessibleInterface(m_items[i]) == iface)
                return i;
        return -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        for (int i = 0; i < childCount(); ++i)
            if (QAccessibleInterface* c = child(i); c && c->rect().contains(x, y))
                return c;
        return nullptr;
    }

    // Text interface, on the page's document.
    void selection(int selectionIndex, int* startOffset, int* endOffset) const override {
        const QTextCursor c = browser()->textCursor();
        *startOffset = *endOffset = 0;
        if (selectionIndex == 0 && c.hasSelection()) {
            *startOffset = c.selectionStart();
            *endOffset = c.selectionEnd();
        }
    }
    int selectionCount() const override { return browser()->textCursor().hasSelection() ? 1 : 0; }
    void addSelection(int startOffset, int endOffset) override { setSelection(0, startOffset, endOffset); }
    void removeSelection(int) override {
        QTextCursor c = browser()->textCursor();
        c.clearSelection();
        browser()->setTextCursor(c);
    }
    void setSelection(int, int startOffset, int endOffset) override {
        QTextCursor c(browser()->document());
        c.setPosition(startOffset);
        c.setPosition(endOffset, QTextCursor::KeepAnchor);
        browser()->setTextCursor(c);
    }
    int cursorPosition() const override { return browser()->textCursor().position(); }
    void setCursorPosition(int position) override {
        QTextCursor c(browser()->document());
        c.setPosition(std::clamp(position, 0, characterCount()));
        browser()->setTextCursor(c);
    }
    QString text(int startOffset, int endOffset) const override {
        if (startOffset > endOffset)
            return {};
        return browser()->document()->toPlainText().mid(startOffset, endOffset - startOffset);
    }
    int characterCount() const override { return int(browser()->document()->toPlainText().size()); }
    QRect characterRect(int offset) const override {
        if (offset < 0 || offset >= characterCount())
            return {};
        return globalRect(browser(), offset, offset + 1);
    }
    int offsetAtPoint(const QPoint& point) const override {
        return browser()->cursorForPosition(browser()->viewport()->mapFromGlobal(point)).position();
    }
    void scrollToSubstring(int startIndex, int endIndex) override {
        setSelection(0, startIndex, endIndex);
        browser()->ensureCursorVisible();
    }
    QString attributes(int offset, int* startOffset, int* endOffset) const override {
        *startOffset = *endOffset = offset;
        return {};
    }

private:
    void dropLinks() {
        for (QAccessible::Id id : std::as_const(m_items))
            if (id)
                QAccessible::deleteAccessibleInterface(id);
        m_items.clear();
        m_links.clear();
        m_linksRead = false;
    }

    std::unique_ptr<QObject> m_context;
    mutable QVector<Link> m_links;
    mutable QVector<QAccessible::Id> m_items;
    mutable bool m_linksRead = false;
};

bool LinkItem::isValid() const {
    return m_document->isValid() && link() != nullptr;
}
QWindow* LinkItem::window() const {
    return m_document->window();
}
QAccessibleInterface* LinkItem::parent() const {
    return m_document;
}
const Link* LinkItem::link() const {
    const QVector<Link>& links = m_document->links();
    return m_index < links.size() ? &links[m_index] : nullptr;
}
QString LinkItem::text(QAccessible::Text t) const {
    const Link* l = link();
    if (!l)
        return {};
    if (t == QAccessible::Name)
        return l->text;
    if (t == QAccessible::Value || t == QAccessible::Help)
        return l->href;
    return {};
}
QRect LinkItem::rect() const {
    const Link* l = link();
    return l ? globalRect(m_document->browser(), l->start, l->end) : QRect();
}
QAccessible::State LinkItem::state() const {
    QAccessible::State s;
    s.focusable = true;
    s.linked = true;
    s.focused = m_document->browser()->hasFocus() && m_document->focusedLink() == m_index;
    const QRect area(m_document->browser()->viewport()->mapToGlobal(QPoint()),
                     m_document->browser()->viewport()->size());
    s.offscreen = !area.intersects(rect());
    return s;
}
void LinkItem::doAction(const QString& name) {
    if (name != pressAction())
        return;
    if (const Link* l = link())
        follow(m_document->browser(), l->href);
}

QAccessibleInterface* helpFactory(const QString&, QObject* object) {
    // The help window is a window to a screen reader (a plain widget would be a "filler").
    if (auto* help = qobject_cast<TLXHelp*>(object))
        return new QAccessibleWidget(help, QAccessible::Window);
    auto* browser = qobject_cast<QTextBrowser*>(object);
    if (browser && browser->property(kHelpDocument).toBool())
        return new HelpDocument(browser);
    return nullptr;
}

} // namespace

void installHelpInterfaces() {
    static const bool installed = [] {
        QAccessible::installFactory(&helpFactory);
        return true;
    }();
    (void)installed;
}

void useHelpDocumentInterface(QTextBrowser* browser) {
    installHelpInterfaces();
    browser->setProperty(kHelpDocument, true);
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(browser);
    if (iface && !dynamic_cast<HelpDocument*>(iface))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(iface));
}

} // namespace lxhilfe
