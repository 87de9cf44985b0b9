#pragma once
// ScriptedPrompter: the prompt seam for tests. Construct one on the stack and, until it goes
// out of scope, every message box, themed dialog, input, choice and ExecModal of the module
// comes here instead of to the screen.
//
//   ScriptedPrompter p;                          // installed now, uninstalled at scope end
//   p.answer(ModalResult::Yes);                  // queue answers, first in first out
//   p.answer(ModalResult::OK, QStringLiteral("0001"));    // an input answered with a text
//   p.answerWith([](const PromptRequest &r) {    // work a Modal dialog, then answer
//       r.dialog->findChild<QPushButton *>("btnok")->click();
//       return PromptAnswer{r.dialog->result()};
//   });
//   ... drive the code ...
//   QCOMPARE(p.texts(), QStringList{"所选列数必须大于固定列数!"});
//   QCOMPARE(p.last().caption, QStringLiteral("警告"));
//   QCOMPARE(p.unscriptedCount(), 0);             // nothing asked beyond the script
//
// With the queue empty, a request is answered with a default and marked unscripted:
// ModalResult::OK for MessageBox and FlatMessage, ModalResult::Cancel for Input, Choose and
// Modal. requests() keeps every request in order; a Modal request's dialog pointer is only
// valid inside the answer's callback.

#include "Prompt.h"

#include <QList>
#include <QStringList>

#include <functional>
#include <utility>

class ScriptedPrompter : public Prompter
{
public:
    using Responder = std::function<PromptAnswer(const PromptRequest &)>;

    struct Entry
    {
        PromptRequest request;
        bool scripted = true; ///< false: answered with the default, the queue was empty
    };

    ScriptedPrompter()
        : m_previous(&prompter())
    {
        setPrompter(this);
    }
    ~ScriptedPrompter() override { setPrompter(m_previous); }
    ScriptedPrompter(const ScriptedPrompter &) = delete;
    ScriptedPrompter &operator=(const ScriptedPrompter &) = delete;

    /// Queues a fixed answer: a modal result and, for inputs and choices, the text.
    void answer(int result, const QString &value = {})
    {
        m_queue.append([result, value](const PromptRequest &) {
            return PromptAnswer{result, value};
        });
    }
    /// Queues an answer computed from the request (e.g. after clicking in r.dialog).
    void answerWith(Responder responder) { m_queue.append(std::move(responder)); }

    PromptAnswer ask(const PromptRequest &request) override
    {
        Entry e{request, !m_queue.isEmpty()};
        m_entries.append(e);
        if (e.scripted)
            return m_queue.takeFirst()(request);
        switch (request.kind) {
        case PromptRequest::Kind::MessageBox:
        case PromptRequest::Kind::FlatMessage:
            return {ModalResult::OK, {}};
        default:
            return {ModalResult::Cancel, {}};
        }
    }

    const QList<Entry> &entries() const { return m_entries; }
    QList<PromptRequest> requests() const
    {
        QList<PromptRequest> out;
        for (const Entry &e : m_entries)
            out.append(e.request);
        return out;
    }
    /// The texts (messages or prompts) asked, in order.
    QStringList texts() const
    {
        QStringList out;
        for (const Entry &e : m_entries)
            out.append(e.request.text);
        return out;
    }
    int count() const { return int(m_entries.size()); }
    /// The latest request; only valid when count() > 0.
    const PromptRequest &last() const { return m_entries.last().request; }
    int unscriptedCount() const
    {
        int n = 0;
        for (const Entry &e : m_entries)
            n += e.scripted ? 0 : 1;
        return n;
    }
    /// Answers queued and not used yet.
    int pending() const { return int(m_queue.size()); }
    /// Forgets the recorded requests and any queued answers.
    void clear()
    {
        m_entries.clear();
        m_queue.clear();
    }

private:
    Prompter *m_previous;
    QList<Responder> m_queue;
    QList<Entry> m_entries;
};
