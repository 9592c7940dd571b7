// Writes tests/data/url/url_cases.tsv: the WHATWG URL parse of each input
// below (absolute, no base), as Node's `new URL()` gives it.
//
//   node tools/url_oracle/gen_url_cases.mjs > tests/data/url/url_cases.tsv
//
// Fields are escaped: "\\" for a backslash, "\t" "\n" "\r", and "\xHH" for any
// other C0 control or DEL. A failed parse has "fail" and empty components.

// Left out because Node's IDNA (Ada) and ICU 72 disagree; tests/cpp/url_test.cpp
// pins the UTS 46 outcome (failure) that ICU gives for both:
// - 'http://1.مثال/': a label starting with a digit in a domain with
//   right-to-left labels breaks the Bidi rule (CheckBidi); Ada skips the rule
//   for all-ASCII labels.
// - 'http://xn--zz-.com/': a punycode label that decodes to ASCII only is
//   invalid; Ada accepts it.

const inputs = [
  // Basics, case of scheme and host
  'http://example.com',
  'https://example.com/path/to?q=1#frag',
  'HTTP://EXAMPLE.COM/Path',
  'HtTpS://Example.Com:443/',
  'https://www.example.com/path?query=1&b=%20#frag',
  'http://example.com?q',
  'http://example.com#f',
  'http://example.com/?',
  'http://example.com/#',
  'http://example.com/?#',
  'http://example.com/a?b#c#d',
  'http://example.com/a?b?c',

  // Ports
  'http://example.com:80/',
  'http://example.com:80',
  'http://example.com:8080/x',
  'https://example.com:80/',
  'https://example.com:443?x',
  'http://example.com:443/',
  'http://example.com:/',
  'http://example.com:0/',
  'http://example.com:65535/',
  'http://example.com:65536/',
  'http://example.com:00080/',
  'http://example.com:000000000000000000000000443/',
  'http://example.com:99999999999999999999/',
  'http://example.com:8a/',
  'http://example.com:-1/',
  'http://example.com: 80/',
  'http://example.com:80:80/',
  'ws://example.com:80/',
  'wss://example.com:443/',
  'ftp://example.com:21/file.txt',
  'ftp://example.com:80/',

  // White space and controls
  '  http://example.com/  ',
  '\thttp://exa\tmple.com/\n',
  '\u0000http://example.com/\u001f',
  '\u00a0http://example.com/',
  'http://exa mple.com/',
  'http://example.com/a b',
  'http://example.com/?a b',
  'http://example.com/#a b',
  'http://example.com/a\rb\nc',
  'http://example.com/\u007f',
  'http://example.com/\u0085',
  'http://example.com/a\u0001b?c\u0002d#e\u0003f',

  // Backslashes and slashes
  'http:\\\\example.com\\a\\b',
  'http:/example.com/',
  'http:example.com/',
  'http:///example.com/',
  'http:\\/example.com',
  'https:////example.com///',
  'http://example.com\\path?x\\y#z\\w',
  'foo://example.com\\a',
  'foo:/a\\b',

  // Credentials
  'http://user:pass@example.com/',
  'http://user@example.com/',
  'http://:pass@example.com/',
  'http://user:@example.com/',
  'http://@example.com/',
  'http://:@example.com/',
  'http://a@b@example.com/',
  'http://a:b:c@example.com/',
  'http://a:b@c:d@example.com/',
  'http://us er:pa ss@example.com/',
  'http://user@/',
  'http://user@:80/',
  'http://üser:päss@example.com/',
  'http://user:pass@example.com:8080/p',
  'http://user%40x:p%3Aw@example.com/',
  'http://[::1]@example.com/',
  'http://a;b=c/d@example.com/',
  'http://u\\ser@example.com/',

  // Paths, dot segments, path percent-encoding
  'http://example.com/a/./b/../c',
  'http://example.com/a/%2e/b/%2E%2e/c',
  'http://example.com/..',
  'http://example.com/a/..',
  'http://example.com/a/.',
  'http://example.com/a/b/',
  'http://example.com//a//b',
  'http://example.com/%zz',
  'http://example.com/%',
  'http://example.com/ü/€',
  'http://example.com/\u{1F4A9}',
  'http://example.com/{}^`|',
  'http://example.com/"<>',
  'http://example.com/?\'"<>`{}',
  'http://example.com/#`"<>{}',
  'http://example.com/?ü',
  'http://example.com/#ü',
  'http://example.com/%2F',
  'http://example.com/a%2e',
  'http://example.com/..%2f',
  'http://example.com/.%2e/x',
  'http://a/b/c/../../../../d',
  'http://example.com/a/%2E%2E/b',

  // ASCII hosts
  'http://EXAMPLE.com/',
  'http://ex%41mple.com/',
  'http://ex%2Fmple.com/',
  'http://%zz/',
  'http://exa_mple.com/',
  'http://exa*mple.com/',
  'http://-example-.com/',
  'http://ab--cd.com/',
  'http://example.com./',
  'http://a..b/',
  'http://./',
  'http://../',
  'http://exa<mple.com/',
  'http://exa%3Cmple.com/',
  'http://exa%25mple.com/',
  'http://exa^mple.com/',
  'http://exa|mple.com/',
  'http://a%00b/',
  'http://a\u0001b/',
  'http://http/',
  'http://HTTPS/',
  'http://' + 'a'.repeat(64) + '.com/',
  'http://' + 'abcdefghij.'.repeat(30) + 'com/',

  // IDNA hosts
  'http://bücher.ch/',
  'http://BÜCHER.ch/',
  'http://XN--BCHER-KVA.ch/',
  'http://xn--bcher-kva.ch/',
  'http://ｅｘａｍｐｌｅ．ｃｏｍ/',
  'http://example。com/',
  'http://faß.de/',
  'http://ﬁ.com/',
  'http://Ⅻ.com/',
  'http://例え.jp/',
  'http://мойдомен.рф/',
  'http://مثال.إختبار/',
  'http://☃.net/',
  'http://💩.la/',
  'http://xn--ls8h.la/',
  'http://%F0%9F%92%A9.la/',
  'http://%C3%BC.com/',
  'http://xn--tda.com/',
  'http://XN--TDA.COM/',
  'http://%ff.com/',
  'http://xn--a.com/',
  'http://xn--/',
  'http://ex\u0301ample.com/',
  'http://\u0301example.com/',
  'http://a\u200Db.com/',
  'http://\u00AD/',
  'http://a\u00ADb.com/',
  'http://\uFEFFexample.com/',
  'http://example.com\uFF0F/',
  'http://ex\uFF05ample.com/',
  'http://\u2488.com/',
  'http://-bücher-.ch/',
  'http://ab--ü.com/',

  // IPv4
  'http://192.168.0.1/',
  'http://192.168.0.1./',
  'http://0x7f.0.0.1/',
  'http://0X7F000001/',
  'http://017700000001/',
  'http://2130706433/',
  'http://127.1/',
  'http://127.0.1/',
  'http://1.2.3.4.5/',
  'http://256.0.0.1/',
  'http://1.2.3.256/',
  'http://1.2.65535/',
  'http://1.2.65536/',
  'http://4294967295/',
  'http://4294967296/',
  'http://0x/',
  'http://0x.0x.0/',
  'http://09/',
  'http://1.2.3.09/',
  'http://0xg/',
  'http://foo.1/',
  'http://foo.0x1/',
  'http://1..2/',
  'http://1.2.3.4../',
  'http://０x７f.1/',
  'http://192.168.0.1.example/',
  'http://00000000000000000000000000001/',
  'http://0x00000000000000000000000000000001/',
  'http://999999999999999999999999/',
  'http://%31%32%37.0.0.1/',
  'http://1.0x/',
  'http://1.2.3.4:8080/',

  // IPv6
  'http://[::1]/',
  'http://[::]/',
  'http://[0:0:0:0:0:0:0:1]/',
  'http://[2001:DB8::1]/',
  'http://[2001:db8:0:0:1:0:0:1]/',
  'http://[2001:db8:0:0:0:0:2:1]/',
  'http://[1:0:0:2:0:0:0:3]/',
  'http://[1:0:2:0:3:0:4:0]/',
  'http://[0001:0002:0003:0004:0005:0006:0007:0008]/',
  'http://[::ffff:192.168.0.1]/',
  'http://[::1.2.3.4]/',
  'http://[0:0:0:0:0:ffff:1.2.3.4]/',
  'http://[1:2:3:4:5:6:1.2.3.4]/',
  'http://[1:2:3:4:5:6:7:1.2.3.4]/',
  'http://[::1.2.3]/',
  'http://[::1.2.3.256]/',
  'http://[::1.02.3.4]/',
  'http://[::1.2.3.4.5]/',
  'http://[1::2::3]/',
  'http://[12345::]/',
  'http://[1:2:3:4:5:6:7:8:9]/',
  'http://[1:2:3:4:5:6:7]/',
  'http://[1:2:3:4:5:6:7::]/',
  'http://[::1/',
  'http://[::1]x/',
  'http://[::1]:8080/',
  'https://[::1]:443/',
  'http://[:1]/',
  'http://[1:]/',
  'http://[fe80::1%25eth0]/',
  'http://[v1.x]/',
  'http://[]/',
  'http://[::1]]/',

  // Empty or missing parts
  'http://',
  'http:///',
  'http://?',
  'http://#',
  'http://:80/',
  'http:',
  'http:/',
  'https://',
  'http',
  '',
  'example.com',
  '//example.com',
  '1http://x',
  'ht tp://x',

  // Other schemes
  'h+t-t.p://x',
  'mailto:someone@example.com',
  'foo://Example.COM:99/Path',
  'foo://',
  'foo:/path',
  'foo:/.//p',
  'foo:a b?c d#e f',
  'foo://ex ample/',
  'foo://[::1]/',
  'foo://a%zz/',
  'foo://ü/',
  'foo://h:0080/',
  'javascript:alert(1)',
  'data:text/plain,hi there',
  'file:///C:/dir/file',
  'file://localhost/etc/passwd',
  'file://LOCALHOST/x',
  'file://host/share',
  'file:c:\\foo\\bar',
  'file:///C|/x',
  'file://C:/x',
  'file://host/C:/x',
  'file:/C:/../x',
  'file:..',
  'file:///a/../..',
  'FILE://HOST.com/p',
  'file://xn--tda/',
  'file:',
];

function escapeField(s) {
  let out = '';
  for (const ch of s) {
    const cp = ch.codePointAt(0);
    if (ch === '\\') out += '\\\\';
    else if (ch === '\t') out += '\\t';
    else if (ch === '\n') out += '\\n';
    else if (ch === '\r') out += '\\r';
    else if (cp < 0x20 || cp === 0x7f) out += '\\x' + cp.toString(16).padStart(2, '0');
    else out += ch;
  }
  return out;
}

const columns = ['input', 'outcome', 'href', 'protocol', 'username', 'password', 'hostname',
                 'port', 'pathname', 'search', 'hash'];
const lines = [
  `# WHATWG URL parse results from Node ${process.version} (Ada ${process.versions.ada}).`,
  '# Generated by tools/url_oracle/gen_url_cases.mjs; do not edit.',
  columns.join('\t'),
];
for (const input of inputs) {
  let row;
  try {
    const u = new URL(input);
    row = [input, 'ok', u.href, u.protocol, u.username, u.password, u.hostname, u.port,
           u.pathname, u.search, u.hash];
  } catch {
    row = [input, 'fail', '', '', '', '', '', '', '', '', ''];
  }
  lines.push(row.map(escapeField).join('\t'));
}
process.stdout.write(lines.join('\n') + '\n');
