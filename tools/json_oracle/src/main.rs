//! Writes the expected results of the JSON reader table (tests/cpp/json_reader_test.cpp) and of
//! the settings value table (tests/cpp/settings_value_test.cpp), as serde_json reports them.
//!
//! Run from this directory (its .cargo/config.toml points cargo at Debian's crates):
//!   cargo run --offline
//! The rows between the "oracle:begin" and "oracle:end" lines of both files are replaced.
//! CI does not run this program; its output is committed.

use serde::Deserialize;
use serde_json::{Map, Value};
use std::fs;

#[derive(Deserialize)]
#[allow(dead_code)]
struct CalendarOverrideRule {
    route_id: String,
    base_service_ids: Vec<String>,
    override_service_ids: Vec<String>,
    start_date: u32,
    end_date: u32,
}

#[derive(Deserialize)]
#[serde(rename_all = "lowercase")]
#[allow(dead_code)]
enum GtfsJpProfile {
    Auto,
    V3,
    V4,
}

/// Reader cases: mode "value" reads any JSON value, "object" requires an object at the root.
fn reader_cases() -> Vec<(&'static str, Vec<u8>)> {
    let mut cases: Vec<(&'static str, Vec<u8>)> = Vec::new();
    let value = |s: &str| ("value", s.as_bytes().to_vec());
    let object = |s: &str| ("object", s.as_bytes().to_vec());
    // Accepted texts, written back compactly.
    for s in [
        "{}",
        " \n\t\r{\"b\":1,\"a\":[true,false,null]} \n",
        "{\"a\":1,\"a\":2}",
        "{\"z\":{\"y\":1,\"x\":2},\"a\":[]}",
        "[0,-0,1,-1,18446744073709551615,18446744073709551616,-9223372036854775808,-9223372036854775809]",
        "[1.5,180.0,1e100,1E2,1e-7,2.5e-7,0.0001,0.00001,1e-6,1e15,1e16,-0.0,0.5e1]",
        "[100000000000000000000000,123456789.25,1e-400,0e99999999999,1e-99999999999,-1e-99999999999]",
        "[1.2345e16,2.5e16,2e16,1234567890123456.0,0.000123,1.5e-10,1234567.125,-1e100,-2.5e-7]",
        "\"a\\\"b\\\\c\\/d\\b\\f\\n\\r\\t\\u0041\\u00e9\\ud83d\\ude00\"",
        "[\"\\u001f\\u007f\\u0000\",\"ğüşİ\"]",
    ] {
        cases.push(value(s));
    }
    // Faults of the text.
    for s in [
        "",
        "   ",
        "\n\n",
        "{",
        "[",
        "\"abc",
        "{\"a\"",
        "{\"a\":",
        "{\"a\" 1}",
        "{\"a\":1 \"b\":2}",
        "[1 2]",
        "{1:2}",
        "{,}",
        "{\"a\":1,}",
        "[1,]",
        "[1,",
        "{\"a\":1,",
        "[,1]",
        "tru",
        "trux",
        "nulL",
        "falsy",
        "{\n  \"a\": tru\n}",
        "\"\\x\"",
        "\"\\u12G4\"",
        "\"\\u12\"",
        "\"\\",
        "01",
        "-",
        "-a",
        "1.",
        "1.a",
        "1.e5",
        "1e",
        "1e+",
        "1ea",
        ".5",
        "+1",
        "1e400",
        "-1e400",
        "[1e2147483648]",
        "[1e99999999999999,2]",
        "[\"a\tb\"]",
        "\"\\udc00\"",
        "\"\\ud800\"",
        "\"\\ud800\\n\"",
        "\"\\ud800\\u0041\"",
        "\"\\ud800",
        "\u{feff}{}",
        "é",
        "{} x",
        "{}\n  x",
        "[1]]",
        "{\"a\":{\"b\":[1,{\"c\":}]}}",
    ] {
        cases.push(value(s));
    }
    cases.push(("value", b"\"\xff\"".to_vec()));
    cases.push(("value", b"{\"a\":\"\xc3\"}".to_vec()));
    // Nesting: 127 levels are read, the 128th is refused.
    cases.push(value(&format!("{}{}", "[".repeat(127), "]".repeat(127))));
    cases.push(value(&"[".repeat(128)));
    cases.push(value(&format!("{}{{}}{}", "{\"a\":".repeat(126), "}".repeat(126))));
    cases.push(value(&format!("{}[", "{\"a\":".repeat(127))));
    // Root must be an object.
    for s in [
        "{}",
        " {\"b\":1,\"a\":2,\"b\":3} ",
        "",
        "  ",
        "[1,2]",
        "  [",
        " \"x\"",
        "12",
        "-1.5",
        "-7",
        "1e400",
        "null",
        "true",
        "false",
        "nul",
        "\"abc",
        "x",
        "{\"a\":1}x",
        "{\"a\":1",
        "\"a\\u0000\\t\\u00e9\\u0301\\u200b\\u00a0\\ue000\\u0085\\\"\\\\\"",
        "\n\n  \"x\"",
        "\u{feff}{}",
    ] {
        cases.push(object(s));
    }
    cases.push(object(&format!("{}[", "{\"a\":".repeat(127))));
    cases.push(object(&format!("{}{{}}{}", "{\"a\":".repeat(126), "}".repeat(126))));
    cases
}

fn reader_result(mode: &str, input: &[u8]) -> String {
    let r = match mode {
        "value" => serde_json::from_slice::<Value>(input).map(|v| serde_json::to_string(&v).unwrap()),
        _ => serde_json::from_slice::<Map<String, Value>>(input)
            .map(|v| serde_json::to_string(&v).unwrap()),
    };
    match r {
        Ok(s) => format!("ok:{}", s),
        Err(e) => format!("error:{}", e),
    }
}

/// Settings value cases: each text is parsed as JSON and then read as the mode's type.
fn value_cases() -> Vec<(&'static str, &'static str)> {
    let mut cases = Vec::new();
    for s in [
        "[\"a\",\"\",\" b \",\"a\"]",
        "\"a\"",
        "null",
        "{}",
        "-5",
        "[1]",
        "[null]",
        "[1.0]",
        "[2.5e-7]",
        "[[\"x\"]]",
        "[true]",
        "[\"ok\",{\"k\":1}]",
    ] {
        cases.push(("strings", s));
    }
    for s in [
        "[]",
        "{}",
        "null",
        "[1]",
        "[\"x\"]",
        "[{}]",
        "[{\"route_id\":\"R\"}]",
        "[{\"route_id\":\"R\",\"base_service_ids\":[\"a\"]}]",
        "[{\"route_id\":\"R\",\"base_service_ids\":[\"a\"],\"override_service_ids\":[\"b\"]}]",
        "[{\"route_id\":\"R\",\"base_service_ids\":[\"a\"],\"override_service_ids\":[\"b\"],\"start_date\":20240101}]",
        "[{\"route_id\":\"R\",\"base_service_ids\":[\"a\"],\"override_service_ids\":[\"b\"],\"start_date\":20240101,\"end_date\":20240102,\"note\":[1,{}]}]",
        "[{\"start_date\":\"x\",\"end_date\":\"y\"}]",
        "[{\"start_date\":-1,\"route_id\":5}]",
        "[{\"route_id\":null}]",
        "[{\"route_id\":\"R\",\"base_service_ids\":\"x\"}]",
        "[{\"route_id\":\"R\",\"base_service_ids\":[1]}]",
        "[{\"route_id\":\"R\",\"base_service_ids\":[\"a\"],\"override_service_ids\":[\"b\"],\"start_date\":4294967296,\"end_date\":1}]",
        "[{\"route_id\":\"R\",\"base_service_ids\":[\"a\"],\"override_service_ids\":[\"b\"],\"start_date\":-1,\"end_date\":1}]",
        "[{\"route_id\":\"R\",\"base_service_ids\":[\"a\"],\"override_service_ids\":[\"b\"],\"start_date\":1,\"end_date\":1.5}]",
        "[{\"route_id\":\"R\",\"base_service_ids\":[\"a\"],\"override_service_ids\":[\"b\"],\"start_date\":1,\"end_date\":20240102.0}]",
        "[{\"route_id\":\"R\",\"base_service_ids\":[\"a\"],\"override_service_ids\":[\"b\"],\"start_date\":4294967295,\"end_date\":0}]",
        "[[\"R\",[\"a\"],[\"b\"],20240101,20240102]]",
        "[[\"R\",[\"a\"],[\"b\"],20240101]]",
        "[[\"R\",[\"a\"],[\"b\"],20240101,20240102,7]]",
        "[[]]",
        "[[5]]",
        "[[\"R\",[\"a\"],[\"b\"],\"x\"]]",
        "[[\"R\",[\"a\"],[\"b\"],20240101,20240102],{}]",
    ] {
        cases.push(("rules", s));
    }
    for s in [
        "\"auto\"",
        "\"v3\"",
        "\"v4\"",
        "\"V3\"",
        "\"\"",
        "\"a\\nb\"",
        "3",
        "-3",
        "1.5",
        "true",
        "null",
        "[]",
        "{}",
        "{\"v3\":null,\"v4\":null}",
        "{\"v4\":null}",
        "{\"v4\":1}",
        "{\"v4\":{}}",
        "{\"v4\":\"x\"}",
        "{\"x\":null}",
        "{\"x\":1}",
    ] {
        cases.push(("profile", s));
    }
    cases
}

fn value_result(mode: &str, input: &str) -> String {
    let v: Value = serde_json::from_str(input).expect("settings value case must be valid JSON");
    let r = match mode {
        "strings" => serde_json::from_value::<Vec<String>>(v).map(|_| ()),
        "rules" => serde_json::from_value::<Vec<CalendarOverrideRule>>(v).map(|_| ()),
        _ => serde_json::from_value::<GtfsJpProfile>(v).map(|_| ()),
    };
    match r {
        Ok(()) => "ok".to_string(),
        Err(e) => format!("error:{}", e),
    }
}

/// A C++ string literal for bytes: printable ASCII and valid UTF-8 as is, the rest as octal.
fn cpp_literal(bytes: &[u8]) -> String {
    let mut out = String::from("\"");
    let text = String::from_utf8_lossy(bytes);
    let valid = std::str::from_utf8(bytes).is_ok();
    if valid {
        for c in text.chars() {
            match c {
                '"' => out.push_str("\\\""),
                '\\' => out.push_str("\\\\"),
                '\n' => out.push_str("\\n"),
                '\t' => out.push_str("\\t"),
                '\r' => out.push_str("\\r"),
                c if (c as u32) < 0x20 || c as u32 == 0x7f || c == '\u{feff}' => {
                    let mut buf = [0u8; 4];
                    for b in c.encode_utf8(&mut buf).bytes() {
                        out.push_str(&format!("\\{:03o}", b));
                    }
                }
                c => out.push(c),
            }
        }
    } else {
        for &b in bytes {
            match b {
                b'"' => out.push_str("\\\""),
                b'\\' => out.push_str("\\\\"),
                0x20..=0x7e => out.push(b as char),
                _ => out.push_str(&format!("\\{:03o}", b)),
            }
        }
    }
    out.push('"');
    out
}

fn replace_section(path: &str, rows: &[String]) {
    let text = match fs::read_to_string(path) {
        Ok(text) => text,
        Err(e) => {
            eprintln!("skipped {}: {}", path, e);
            return;
        }
    };
    let begin = text.find("// oracle:begin\n").expect("missing oracle:begin") + "// oracle:begin\n".len();
    let end_line = text[begin..].find("// oracle:end").expect("missing oracle:end") + begin;
    let indent_start = text[..end_line].rfind('\n').map_or(0, |i| i + 1);
    let mut out = String::new();
    out.push_str(&text[..begin]);
    for row in rows {
        out.push_str(row);
        out.push('\n');
    }
    out.push_str(&text[indent_start..]);
    fs::write(path, out).unwrap();
}

fn repo_file(relative: &str) -> String {
    format!("{}/../../{}", env!("CARGO_MANIFEST_DIR"), relative)
}

fn main() {
    let reader_rows: Vec<String> = reader_cases()
        .iter()
        .map(|(mode, input)| {
            format!(
                "    {{\"{}\", {}, {}}},",
                mode,
                cpp_literal(input),
                cpp_literal(reader_result(mode, input).as_bytes())
            )
        })
        .collect();
    replace_section(&repo_file("tests/cpp/json_reader_test.cpp"), &reader_rows);

    let value_rows: Vec<String> = value_cases()
        .iter()
        .map(|(mode, input)| {
            format!(
                "    {{\"{}\", {}, {}}},",
                mode,
                cpp_literal(input.as_bytes()),
                cpp_literal(value_result(mode, input).as_bytes())
            )
        })
        .collect();
    replace_section(&repo_file("tests/cpp/settings_value_test.cpp"), &value_rows);
}
