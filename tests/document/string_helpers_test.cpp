/*
 * Checks the helpers that turn stored card text into plain text, clean pasted HTML, and judge
 * names, file extensions, numbers and colours. Larger groups run a table of inputs and expected
 * results through one loop, with the input as the failure message. RemoveAttribute and
 * CleanPastedHtml edit the string they are given and return whether they changed it, so their
 * loops work on a copy and check both results. Several inputs contain bytes above 0x7F, which have
 * to come through unaltered. The colour test alone needs a test environment, because it answers a
 * dialog.
 */
#include "document/string_helpers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_support.h"

namespace lantern {
namespace {

// In stored text a TAB stands where a tag's "<" would be, so a tag runs from a TAB to the next
// ">".
TEST(PlainTextTest, StripsStoredTagsAndUnescapes) {
  struct Case {
    std::string stored;
    std::string plain;
  };
  // The stored "&amp" has no semicolon, so in "&amp;lt" the semicolon survives and the result is
  // "&;lt", while "&nbsp" takes its semicolon along when there is one. "&amplt" is decoded once,
  // to "&lt", and not again to "<". A CR LF pair becomes four blanks.
  const std::vector<Case> cases = {
      {"\tB>bold\t/B> &amp x", "bold & x"},
      {"one\tBR>two", "onetwo"},
      {"one\tbr >two\tBR />three", "onetwo three"},
      {"a\tBRIGHT>b", "ab"},  // not a line break
      {"line\r\nnext", "line    next"},
      {"a&nbsp;b&nbspc&amp;lt", "a b c&;lt"},
      {"x\tno end", "x\tno end"},  // a TAB with no ">" stays with the rest
      {"\tA>1\tB>2", "12"},
      {"&amplt", "&lt"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(PlainText(c.stored), c.plain) << c.stored;
}

// The name has to match as a whole, in any case, and inside a tag but outside quoted values. One
// call cuts the attribute from every tag in the text, together with the blank before it.
TEST(RemoveAttributeTest, CutsTheAttributeWithItsValue) {
  struct Case {
    std::string html;
    std::string attribute;
    std::string result;
    bool removed;
  };
  // In the second case the ">" within the quotes ends neither the value nor the tag, so the cut
  // runs to the closing quote and leaves id=1 in place. An unquoted value ends at a blank or at
  // ">", which is why "go();stop()" goes as one piece. A quote that is never closed takes the rest
  // of the text with it.
  const std::vector<Case> cases = {
      {R"h(<b onclick="go()">x</b>)h", "onclick", "<b>x</b>", true},
      {R"h(<B ONCLICK='go("a>b")' id=1>x</B>)h", "onclick", "<B id=1>x</B>", true},
      {"<b onClick=go();stop() id=1>x</b>", "ONCLICK", "<b id=1>x</b>", true},
      {"<b onclick>x</b><i onclick=1>", "onclick", "<b>x</b><i>", true},
      {"onclick=go() in plain text", "onclick", "onclick=go() in plain text", false},
      {R"h(<b title="onclick=x">x</b>)h", "onclick", R"h(<b title="onclick=x">x</b>)h", false},
      {"<b onclickx=1>", "onclick", "<b onclickx=1>", false},
      {"<b onclick=\"unclosed", "onclick", "<b", true},
  };
  for (const Case& c : cases) {
    std::string html = c.html;
    EXPECT_EQ(RemoveAttribute(html, c.attribute), c.removed) << c.html;
    EXPECT_EQ(html, c.result) << c.html;
  }
}

// Covers whole elements taken out with their content, single tags taken out, and attributes cut
// from tags that stay.
TEST(CleanPastedHtmlTest, RemovesActiveContentInAnyCase) {
  struct Case {
    std::string html;
    std::string cleaned;
  };
  // A closed script goes with everything up to its closing tag, so the "<" in "a<b" isn't read as
  // the start of a tag. When the closing tag is missing, only the opening one goes and the text
  // after it is kept. An image goes entirely when it has src or srcset. "&#106;" and "&#x6A;" are
  // both "j", as 6 * 16 + 10 = 106, so either spelling is still read as a script address. Markup
  // inside a quoted title is just text and stays.
  const std::vector<Case> cases = {
      {"a<SCRIPT>alert(1)</SCRIPT>b", "ab"},
      {"a<script type=\"text/javascript\">if (a<b) x();</script>b", "ab"},
      {"a<ScRiPt>1</sCrIpT >b<script>2</script>c", "abc"},
      {"a<v:image src=x></v:image>b", "ab"},
      {"a<object data=x><param name=y></object>b", "ab"},
      {"a<iframe src=\"http://x\"></iframe>b", "ab"},
      {"a<embed src=x.swf>b", "ab"},
      {"a<form action=x><input name=q></form>b", "ab"},
      {"a<script>never closed", "anever closed"},
      {"a</script>b", "ab"},
      {"<img src=\"pic.jpg\" alt=x>text", "text"},
      {"<IMG SRC = pic.jpg>text", "text"},
      {"<img srcset=\"a.png 2x\" alt=x>text", "text"},
      {R"h(<b onmouseover="x()" onfocus=y ONLOAD='z'>t</b>)h", "<b>t</b>"},
      {R"h(<a href="javascript:alert(1)">t</a>)h", "<a>t</a>"},
      {R"h(<a href="  JaVaScRiPt:alert(1)">t</a>)h", "<a>t</a>"},
      {"<a href=\"java\tscript:alert(1)\">t</a>", "<a>t</a>"},
      {R"h(<a href="&#106;avascript:alert(1)">t</a>)h", "<a>t</a>"},
      {R"h(<a href="&#x6A;avascript&#58;alert(1)">t</a>)h", "<a>t</a>"},
      {R"h(<a href="vbscript:msgbox">t</a>)h", "<a>t</a>"},
      {R"h(<span title="<script>x</script>">t</span>)h", R"h(<span title="<script>x</script>">t</span>)h"},
  };
  for (const Case& c : cases) {
    std::string html = c.html;
    const bool changed = CleanPastedHtml(html);
    EXPECT_EQ(html, c.cleaned) << c.html;
    // The return value has to agree with the text itself: true exactly when the result differs
    // from the input.
    EXPECT_EQ(changed, c.html != c.cleaned) << c.html;
  }
}

// Every attribute that holds an address keeps only relative, web, mail and
// command addresses, read as the browser reads them: character references of
// every form decoded, blanks and control characters taken out of the scheme.
TEST(CleanPastedHtmlTest, KeepsOnlyHarmlessAddresses) {
  // An address that isn't kept costs the tag its whole attribute, while the tag and its text
  // remain.
  struct Case {
    std::string html;
    std::string cleaned;
  };
  // References count even without a semicolon: "&#x61v" stops at the "v", which is no hex digit,
  // and gives "a"; "&#0000106a" gives "j" followed by "a". The data and file cases contain no
  // script scheme and are still dropped, because only listed kinds are kept. A colon after "/" or
  // "?" starts no scheme, so "notes/page.htm?x=a:b" counts as relative. In styles, comments and
  // escapes are resolved first: "\65 " is "e", which completes "expression".
  const std::vector<Case> cases = {
      {R"h(<a href="javascript&colon;alert(1)">t</a>)h", "<a>t</a>"},
      {R"h(<a href="javascript&colonalert(1)">t</a>)h", "<a>t</a>"},
      {R"h(<a href="java&Tab;script:alert(1)">t</a>)h", "<a>t</a>"},
      {R"h(<a href="java&NewLine;script:alert(1)">t</a>)h", "<a>t</a>"},
      {R"h(<a href="&#x6A&#x61vascript&#x3a;alert(1)">t</a>)h", "<a>t</a>"},
      {R"h(<a href="&#0000106avascript:alert(1)">t</a>)h", "<a>t</a>"},
      {R"h(<a href="JaVaScRiPt&#58;alert(1)">t</a>)h", "<a>t</a>"},
      {R"h(<a href=javascript&#x3A;alert(1)>t</a>)h", "<a>t</a>"},
      {"<a href=\"\x01\x02 &#x09;javascript:alert(1)\">t</a>", "<a>t</a>"},
      {"<a href=\"java\x0Bscr&Tab;ipt:alert(1)\">t</a>", "<a>t</a>"},
      {R"h(<a href="&#x76;bscript:msgbox">t</a>)h", "<a>t</a>"},
      {R"h(<a href="data:text/html,&lt;script&gt;alert(1)&lt;/script&gt;">t</a>)h", "<a>t</a>"},
      {R"h(<a href="file:///etc/passwd">t</a>)h", "<a>t</a>"},
      {R"h(<a xlink:href="javascript:alert(1)">t</a>)h", "<a>t</a>"},
      {R"h(<button FORMACTION="javascript:alert(1)">b</button>)h", "<button>b</button>"},
      {R"h(<table background="javascript:alert(1)"><tr><td>x</td></tr></table>)h",
       "<table><tr><td>x</td></tr></table>"},
      {R"h(<blockquote cite='JAVASCRIPT:x'>q</blockquote>)h", "<blockquote>q</blockquote>"},
      // A vertical tab is no blank to the browser: the handler is an attribute of its own.
      {"<a x=\v onclick=alert(1) href=\v>t</a>", "<a x=\v href=\v>t</a>"},
      // What is taken out never joins what stood around it into a new tag or address.
      {R"h(<a href=java title="javascript:x"script:alert(1)>t</a>)h", "<a href=java script:alert(1)>t</a>"},
      {R"h(<a href title="javascript:x" =javascript:alert(1)>t</a>)h", "<a href / =javascript:alert(1)>t</a>"},
      {R"h(<b x=1 onclick="y"/title=z>t</b>)h", "<b x=1 /title=z>t</b>"},
      {"<<img src=x>a href=javascript:alert(1)>t</a>", "&lt;a href=javascript:alert(1)>t</a>"},
      {"<<script>x</script>a onclick=alert(1)>t", "&lt;a onclick=alert(1)>t"},
      {"</<p>form x>t", "&lt;/form x>t"},
      // Attributes that are no addresses lose script addresses too.
      {R"h(<b title="javascript&colon;x">t</b>)h", "<b>t</b>"},
      // Styles that run script in some browser.
      {R"h(<span style="width:expression(alert(1))">t</span>)h", "<span>t</span>"},
      {R"h(<span style="width:exp/**/ression(alert(1))">t</span>)h", "<span>t</span>"},
      {R"h(<span style="background:url(&#106;avascript:alert(1))">t</span>)h", "<span>t</span>"},
      {R"h(<span style="x:\65 xpression(1)">t</span>)h", "<span>t</span>"},
      {R"h(<span style="behavior:url(x.htc)">t</span>)h", "<span>t</span>"},
      // What a card may link to stays as written.
      {R"h(<a href="https://example.org/a?b=1&amp;c=2">t</a>)h", R"h(<a href="https://example.org/a?b=1&amp;c=2">t</a>)h"},
      {R"h(<a HREF=" HTTP://example.org">t</a>)h", R"h(<a HREF=" HTTP://example.org">t</a>)h"},
      {R"h(<a href="mailto:a@example.org">t</a>)h", R"h(<a href="mailto:a@example.org">t</a>)h"},
      {R"h(<a href="#top">t</a><a href="notes/page.htm?x=a:b">u</a>)h",
       R"h(<a href="#top">t</a><a href="notes/page.htm?x=a:b">u</a>)h"},
      {R"h(<a href="CommandThinketADDLINKhttp://x">t</a>)h", R"h(<a href="CommandThinketADDLINKhttp://x">t</a>)h"},
      {R"h(<a href="&amp;javascript:x">t</a>)h", R"h(<a href="&amp;javascript:x">t</a>)h"},
      {R"h(<span style="color:#FF0000;CURSOR:url('default')">t</span>)h",
       R"h(<span style="color:#FF0000;CURSOR:url('default')">t</span>)h"},
  };
  // In the joining cases something has to remain where a piece was cut. With title gone, "href"
  // would stand right before "=javascript:" and take it as its value, so a "/" is left between
  // them. A "<" in front of a removed tag becomes "&lt;", or it would open a new tag with the text
  // that follows.
  for (const Case& c : cases) {
    std::string html = c.html;
    const bool changed = CleanPastedHtml(html);
    EXPECT_EQ(html, c.cleaned) << c.html;
    // The entries that are kept as written also check that decoding is done for judging only:
    // "&amp;" in a web address stays encoded, and the call returns false.
    EXPECT_EQ(changed, c.html != c.cleaned) << c.html;
  }
}

// Each opening paragraph tag is dropped, with or without attributes, and each closing tag that
// belongs to one becomes a BR tag.
TEST(CleanPastedHtmlTest, ParagraphsBecomeLineBreaks) {
  std::string html = R"(<P>one</P><p align=left unselectable="off">two</p>)";
  EXPECT_TRUE(CleanPastedHtml(html));
  EXPECT_EQ(html, "one<BR>two<BR>");

  // A closing tag alone is left: no paragraph was opened here.
  html = "one</P>two<PRE>x</PRE>";
  // "P>" does occur in this text, but with no opening tag to match there is nothing to convert,
  // and PRE must not be taken for a paragraph.
  EXPECT_FALSE(CleanPastedHtml(html));
  EXPECT_EQ(html, "one</P>two<PRE>x</PRE>");

  // Without "P>" anywhere in the text the paragraph step does nothing.
  html = "<P class=x>one<b>two</b>";
  EXPECT_FALSE(CleanPastedHtml(html));
  EXPECT_EQ(html, "<P class=x>one<b>two</b>");
  // The second tag supplies the "p>" that the first one lacks, in lower case too, so the step runs
  // and drops both.
  html = "<p class=x>one<p>";
  EXPECT_TRUE(CleanPastedHtml(html));
  EXPECT_EQ(html, "one");
  // A paragraph tag that only loses its attributes is taken as well.
  html = "<p onclick=x>one";
  // Cutting the handler leaves a bare paragraph tag, which then contains "p>". This holds only if
  // the paragraph step comes after the attributes are cut.
  EXPECT_TRUE(CleanPastedHtml(html));
  EXPECT_EQ(html, "one");
}

TEST(CleanPastedHtmlTest, LeavesHarmlessHtmlAlone) {
  // Near misses that must pass untouched: a "<" followed by a blank, "on" in an address and as
  // text, "script:" and "src =" outside a tag, a line break, and bytes that aren't valid UTF-8.
  const std::string harmless =
      R"h(<b>bold</b> a < b, <a href="https://example.org/on">link</a> <font color=red>on</font>)h"
      "\r\n<span style=\"color:#FF0000\">script: src = x</span>\xE9\xFF";
  std::string html = harmless;
  EXPECT_FALSE(CleanPastedHtml(html));
  EXPECT_EQ(html, harmless);
}

TEST(StringHelpersTest, SmallTextOperations) {
  // The result is what the second text has beyond the shared start: "abcdef" and "abcxyz" share
  // "abc", leaving "xyz". Nothing is left when the second text is a prefix of the first.
  EXPECT_EQ(CommonPrefixRemainder("abcdef", "abcxyz"), "xyz");
  EXPECT_EQ(CommonPrefixRemainder("", "abc"), "abc");
  EXPECT_EQ(CommonPrefixRemainder("abcdef", "abc"), "");
  EXPECT_EQ(CommonPrefixRemainder("abc", "abcdef"), "def");

  // A blank or a comma starts a new word, but an apostrophe, a digit or a byte above 0x7F does
  // not, so the "t" after \xE9 stays small. Double blanks are kept.
  EXPECT_EQ(CapitaliseWords("john smith,mary o'neil  x"), "John Smith,Mary O'neil  X");
  EXPECT_EQ(CapitaliseWords("\xE9t\xE9 1a"), "\xE9t\xE9 1a");
  EXPECT_EQ(CapitaliseWords(""), "");

  // Gives the first blank at or after the position, else the length of the text. The blank is at
  // 5, so 2 and 5 both give 5, 7 finds none and gives 11, and 50 is brought back to 11.
  EXPECT_EQ(WordBreak("hello world", 2), 5u);
  EXPECT_EQ(WordBreak("hello world", 5), 5u);
  EXPECT_EQ(WordBreak("hello world", 7), 11u);
  EXPECT_EQ(WordBreak("hello world", 11), 11u);
  EXPECT_EQ(WordBreak("hello world", 50), 11u);
  EXPECT_EQ(WordBreak("", 0), 0u);

  // A dot is refused anywhere in the name, along with path separators, wildcards and the other
  // listed signs. Blanks, digits and bytes above 0x7F are accepted.
  for (const char* bad : {"notes.v2", "a<b", "a>b", "c:", "a*", "why?", "a/b", "a\\b", "a|b", "."}) {
    EXPECT_FALSE(IsSafeName(bad)) << bad;
  }
  EXPECT_TRUE(IsSafeName("Anatomy 2 \xE9t\xE9"));
}

TEST(StringHelpersTest, FileKinds) {
  // Extensions are compared in any case and must include the dot; an extension outside the known
  // kinds gives an empty text.
  EXPECT_EQ(MediaKind(".MPEG"), "video");
  EXPECT_EQ(MediaKind(".qt"), "video");
  EXPECT_EQ(MediaKind(".Wav"), "sound");
  EXPECT_EQ(MediaKind(".aiff"), "sound");
  EXPECT_EQ(MediaKind(".mp3"), "");
  EXPECT_EQ(MediaKind("wav"), "");
  EXPECT_TRUE(IsPictureFile(".JPG"));
  EXPECT_TRUE(IsPictureFile(".jpe"));
  EXPECT_FALSE(IsPictureFile(".jpeg"));
  EXPECT_FALSE(IsPictureFile(""));
}

TEST(StringHelpersTest, ParseIntReadsLikeTheFiles) {
  struct Case {
    std::string text;
    std::int32_t value;
  };
  // Leading blanks and one sign are accepted, and reading stops at the first character that is no
  // digit, so "  -7x" gives -7. Text without digits gives 0. Values out of range are held at the
  // limits: 2147483648 is one above INT32_MAX and gives INT32_MAX, while -2147483648 is exactly
  // INT32_MIN.
  const std::vector<Case> cases = {{"42", 42},       {"  -7x", -7},          {"+3", 3},
                                   {"", 0},          {"abc", 0},             {"-", 0},
                                   {"99999999999", INT32_MAX}, {"-99999999999", INT32_MIN},
                                   {"2147483648", INT32_MAX}, {"-2147483648", INT32_MIN}};
  for (const Case& c : cases) EXPECT_EQ(ParseInt(c.text), c.value) << c.text;
}

TEST(StringHelpersTest, ReplaceAllAndCase) {
  std::string text = "aaa";
  // Inserted text isn't searched again, or replacing "a" by "aa" would never end: three letters
  // give three replacements and six letters. An empty search text replaces nothing. Matches don't
  // overlap, so "aaaa" is found once in six letters and leaves two.
  EXPECT_EQ(ReplaceAll(text, "a", "aa"), 3u);
  EXPECT_EQ(text, "aaaaaa");
  EXPECT_EQ(ReplaceAll(text, "", "x"), 0u);
  EXPECT_EQ(ReplaceAll(text, "aaaa", ""), 1u);
  EXPECT_EQ(text, "aa");
  // Only ASCII letters change case; the byte \xC9 stays as it is.
  EXPECT_EQ(ToLower("AbC\xC9"), "abc\xC9");
  EXPECT_TRUE(EqualsNoCase("Chapter", "cHAPTER"));
  EXPECT_FALSE(EqualsNoCase("Chapter", "Chapters"));
  EXPECT_TRUE(EndsWithNoCase("book.TKB", ".tkb"));
  EXPECT_FALSE(EndsWithNoCase("tkb", ".tkb"));
}

TEST(PickColourTest, GivesUpperCaseColourOrNothing) {
  testing::TestEnvironment env;
  // The queued answers are used in order, one per call. A missing "#" is added and letters are
  // raised, while a cancelled dialog and a value of five digits both give an empty text.
  env.ui.ExpectColour(std::string("#a0b1c2")).ExpectColour(std::nullopt).ExpectColour(std::string("ff0000"))
      .ExpectColour(std::string("#12345"));
  EXPECT_EQ(PickColour("#000000"), "#A0B1C2");
  EXPECT_EQ(PickColour(), "");
  EXPECT_EQ(PickColour(), "#FF0000");
  EXPECT_EQ(PickColour(), "");
}

}  // namespace
}  // namespace lantern
