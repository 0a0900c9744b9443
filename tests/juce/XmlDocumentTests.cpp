#include <juce_core/juce_core.h>

#include "support/SanitizerAllowance.h"

#include <gtest/gtest.h>

#include <pthread.h>

// Every state load and link-file read parses XML written by someone else.

TEST (XmlCharacterReference, CutOffHexReferenceFailsCleanly)
{
    struct Case { const char* text; };
    const Case cases[] = {
        { "<a b=\"&#x" },
        { "<a b=\"&#x4" },
        { "<a b=\"&#X41" },
        { "<abc>&#x" },
        { "<abc>&#x00000" },
        { "<a><b>text&#x" },
    };

    for (const auto& c : cases)
    {
        juce::XmlDocument document (juce::String::fromUTF8 (c.text));
        EXPECT_EQ (document.getDocumentElement(), nullptr) << c.text;
        EXPECT_NE (document.getLastParseError(), "") << c.text;
    }
}

TEST (XmlCharacterReference, CompleteReferencesStillDecode)
{
    auto element = juce::parseXML ("<a b=\"&#x41;&#66;\">&#x263A;&#x43;</a>");
    ASSERT_NE (element, nullptr);
    EXPECT_EQ (element->getStringAttribute ("b"), "AB");
    EXPECT_EQ (element->getAllSubText(), juce::String::charToString ((juce::juce_wchar) 0x263a) + "C");
}

TEST (XmlProcessingInstruction, TextAfterAnInstructionInsideAnElementIsRead)
{
    struct Case { const char* text; const char* expectedText; };
    const Case cases[] = {
        { "<a><?x?>text</a>", "text" },
        { "<a>one<?x y?>two</a>", "onetwo" },
        { "<a><?xml version=\"1.0\"?>\r\n19\"/></a>", "\n19\"/>" },
        { "<a><!-- c --><?x?>text<!-- d --></a>", "text" },
    };

    for (const auto& c : cases)
    {
        auto element = juce::parseXML (c.text);
        ASSERT_NE (element, nullptr) << c.text;
        EXPECT_EQ (element->getAllSubText(), c.expectedText) << c.text;
    }
}

TEST (XmlProcessingInstruction, UnterminatedInstructionInsideTextFailsCleanly)
{
    juce::XmlDocument document ("<a>text<?x never closed");
    EXPECT_EQ (document.getDocumentElement(), nullptr);
    EXPECT_NE (document.getLastParseError(), "");
}

// Nesting and entity references are read recursively: past 256 levels of either, or when
// references to references expand to too much text, a document is unreadable. A host may
// parse on a worker thread with a small stack, so the parse runs on a 256 KB stack here.
namespace
{
constexpr size_t parseStackBytes = sanitizerallowance::smallStackBytes;

struct ParseResult
{
    bool readable = false;
    juce::String error;
    juce::String attribute;
};

ParseResult parseOnSmallStack (const juce::String& text)
{
    struct Job { const juce::String* text; ParseResult result; } job { &text, {} };

    pthread_attr_t attributes;
    pthread_attr_init (&attributes);
    pthread_attr_setstacksize (&attributes, parseStackBytes);

    pthread_t thread;
    const auto run = [] (void* context) -> void*
    {
        auto& j = *static_cast<Job*> (context);
        juce::XmlDocument document (*j.text);
        auto element = document.getDocumentElement();
        j.result.readable = element != nullptr;
        j.result.error = document.getLastParseError();

        for (auto* e = element.get(); e != nullptr; e = e->getFirstChildElement())
            if (e->hasAttribute ("value"))
                j.result.attribute = e->getStringAttribute ("value");

        return nullptr;
    };

    const bool started = pthread_create (&thread, &attributes, run, &job) == 0;
    pthread_attr_destroy (&attributes);

    if (started)
        pthread_join (thread, nullptr);

    EXPECT_TRUE (started);
    return job.result;
}

// Built in a stream: appending to a juce::String walks all of it to find its end each time.
juce::String repeated (const juce::String& text, int times)
{
    juce::MemoryOutputStream result;

    for (int i = 0; i < times; ++i)
        result << text;

    return result.toUTF8();
}

// Elements nested `depth` deep, the innermost holding a value.
juce::String nestedElements (int depth)
{
    return repeated ("<a>", depth - 1) + "<a value=\"x\"/>" + repeated ("</a>", depth - 1);
}

// Declarations of a chain of `depth` entities e1, e2, ..., each referring to the next, the
// last holding the text x.
juce::String entityChain (int depth)
{
    juce::String declarations;

    for (int i = 1; i < depth; ++i)
        declarations << "<!ENTITY e" << i << " \"&e" << (i + 1) << ";\"> ";

    return declarations + "<!ENTITY e" + juce::String (depth) + " \"x\">";
}

juce::String withDeclarations (const juce::String& declarations, const juce::String& body)
{
    return "<!DOCTYPE PARAMS [" + declarations + "]>" + body;
}

// Ten levels of ten references each: ten thousand million characters if expanded.
juce::String entityFanOut()
{
    juce::String declarations ("<!ENTITY l0 \"lol\">");

    for (int i = 1; i <= 10; ++i)
        declarations << " <!ENTITY l" << i << " \"" << repeated ("&l" + juce::String (i - 1) + ";", 10) << "\">";

    return withDeclarations (declarations, "<PARAMS value=\"&l10;\"/>");
}

// `references` references to one entity of `length` characters of x.
juce::String longEntityReferences (int references, int length)
{
    return "<!DOCTYPE a [<!ENTITY a \"" + repeated ("x", length) + "\">]><a value=\"" + repeated ("&a;", references) + "\"/>";
}

// `count` declarations of e0, e1, ... each holding y, and one reference to each, the last
// declared first: every look-up has to find its name among all the others.
juce::String manyEntities (int count)
{
    juce::MemoryOutputStream declarations, references;

    for (int i = 0; i < count; ++i)
    {
        declarations << "<!ENTITY e" << i << " \"y\"> ";
        references << "&e" << (count - 1 - i) << ";";
    }

    return withDeclarations (declarations.toUTF8(), "<a value=\"" + references.toUTF8() + "\"/>");
}
} // namespace

TEST (XmlNestingBounds, DeepNestingAndEntityLoopsAreUnreadableOnASmallStack)
{
    const juce::String header ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> ");
    const juce::String selfReferring = header + "<!DOCTYPE PARAMS [<!ENTITY a \"&a;\">]>"
                                     "<PARAMS><PARAM id=\"masterVolume\" value=\"&a;\"/></PARAMS>";

    const char* elements = "elements nested too deeply";
    const char* entities = "entities nested too deeply";
    const char* expansion = "entities expand to too much text";

    // The error names the bound, so the test shows the bound and nothing else refused the text.
    struct Case { const char* name; juce::String text; const char* error; juce::String value; };
    const Case cases[] = {
        { "elements at the bound",        nestedElements (256), "", "x" },
        { "elements past the bound",      nestedElements (257), elements, {} },
        { "26 000 nested elements",       header + nestedElements (26000), elements, {} },
        { "entities at the bound",        withDeclarations (entityChain (256), "<a value=\"&e1;\"/>"), "", "x" },
        { "entities past the bound",      withDeclarations (entityChain (257), "<a value=\"&e1;\"/>"), entities, {} },
        { "both at their bounds",         withDeclarations (entityChain (256), nestedElements (256).replace ("\"x\"", "\"&e1;\"")), "", "x" },
        { "a state with a self-referring entity", selfReferring, entities, {} },
        { "entity referring to itself twice", "<!DOCTYPE a [<!ENTITY a \"&a;&a;\">]><a value=\"&a;\"/>", entities, {} },
        { "mutually referring entities",  "<!DOCTYPE a [<!ENTITY a \"&b;\"> <!ENTITY b \"&a;\">]><a value=\"&a;\"/>", entities, {} },
        { "mutual loop in text content",  "<!DOCTYPE a [<!ENTITY a \"<b>&b;</b>\"> <!ENTITY b \"&a;\">]><a>&a;</a>", entities, {} },
        { "a loop after an unknown entity", "<!DOCTYPE a [<!ENTITY a \"&a;\">]><a value=\"&a;&unknown;\"/>", entities, {} },
        { "entities expanding to 10^10 characters", entityFanOut(), expansion, {} },
        // Every expansion counts against one budget of 4 194 304 characters per document, the
        // references that stand in the document as well as those inside entities.
        { "40 references to 100 000 characters", longEntityReferences (40, 100000), "", repeated ("x", 4000000) },
        { "42 references to 100 000 characters", longEntityReferences (42, 100000), expansion, {} },
        { "200 references to 100 KB",     longEntityReferences (200, 100000), expansion, {} },
        { "2000 references to 100 KB",    longEntityReferences (2000, 100000), expansion, {} },
        { "40 000 declarations, each referred to", manyEntities (40000), "", repeated ("y", 40000) },
        { "a parameter entity in the DTD", "<!DOCTYPE a [<!ENTITY % p \"<!ENTITY b 'B'>\"> %p; <!ENTITY a \"A&b;\">]><a value=\"&a;\"/>", "", "AB" },
        { "the first of two declarations holds", "<!DOCTYPE a [<!ENTITY a \"1\"> <!ENTITY a \"2\">]><a value=\"&a;\"/>", "", "1" },
        { "entities used plainly",        "<!DOCTYPE a [<!ENTITY a \"A&amp;&b;\"> <!ENTITY b \"B\">]><a value=\"&a;\"/>", "", "A&B" },
    };

    for (const auto& c : cases)
    {
        const auto result = parseOnSmallStack (c.text);
        EXPECT_EQ (result.readable, *c.error == 0) << c.name;
        EXPECT_EQ (result.error, c.error) << c.name;
        EXPECT_EQ (result.attribute, c.value) << c.name;
    }
}
