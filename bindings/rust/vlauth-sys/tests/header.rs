//! The declarations of src/lib.rs against the C header they declare: the header this build
//! compiled or linked (`VLAUTH_SYS_HEADER`, from the build script). Every function of the
//! header must be declared here with the same name, the same parameters (names and types, in
//! order) and the same result, and nothing else; the version macros must match the
//! constants.

use std::collections::BTreeMap;

const HEADER: &str = env!("VLAUTH_SYS_HEADER");
const BINDINGS: &str = include_str!("../src/lib.rs");

/// One function as "name(param: type, ...) -> type", in Rust's spelling.
type Signatures = BTreeMap<String, String>;

/// A C type of the header in Rust's spelling.
fn rust_type(c: &str) -> String {
    let c = c.split_whitespace().collect::<Vec<_>>().join(" ");
    match c.as_str() {
        "void" => "()",
        "int32_t" => "i32",
        "int64_t" => "i64",
        "const char *" => "*const c_char",
        "char *" => "*mut c_char",
        "void *" => "*mut c_void",
        other => panic!("the header uses a C type this test does not know: {other:?}"),
    }
    .to_string()
}

/// Splits "const char *token" into ("const char *", "token").
fn c_parameter(text: &str) -> (String, String) {
    let text = text.trim();
    let split = text
        .rfind(|c: char| c == '*' || c.is_whitespace())
        .unwrap_or_else(|| panic!("no name in the C parameter {text:?}"));
    (
        text[..=split].trim().to_string(),
        text[split + 1..].to_string(),
    )
}

fn header_signatures(header: &str) -> Signatures {
    // Comments out, then every "VLAUTH_API <result> VLAUTH_CALL <name>(<params>);".
    let mut code = String::new();
    let mut rest = header;
    while let Some(start) = rest.find("/*") {
        code.push_str(&rest[..start]);
        let end = rest[start..].find("*/").expect("an unterminated comment") + start + 2;
        rest = &rest[end..];
    }
    code.push_str(rest);
    // Then the preprocessor's lines (the macros' own definitions).
    let code: String = code
        .lines()
        .filter(|line| !line.trim_start().starts_with('#'))
        .collect::<Vec<_>>()
        .join("\n");
    let mut signatures = Signatures::new();
    for declaration in code.split(';') {
        let Some(at) = declaration.find("VLAUTH_API ") else {
            continue;
        };
        let declaration = &declaration[at + "VLAUTH_API ".len()..];
        let (result, rest) = declaration
            .split_once("VLAUTH_CALL")
            .unwrap_or_else(|| panic!("no VLAUTH_CALL in {declaration:?}"));
        let (name, parameters) = rest.split_once('(').expect("a parameter list");
        let parameters = parameters
            .trim()
            .strip_suffix(')')
            .expect("a closing parenthesis");
        let parameters: Vec<String> = if parameters.trim() == "void" {
            Vec::new()
        } else {
            parameters
                .split(',')
                .map(|p| {
                    let (c_type, name) = c_parameter(p);
                    format!("{name}: {}", rust_type(&c_type))
                })
                .collect()
        };
        signatures.insert(
            name.trim().to_string(),
            format!(
                "{}({}) -> {}",
                name.trim(),
                parameters.join(", "),
                rust_type(result)
            ),
        );
    }
    signatures
}

fn binding_signatures(source: &str) -> Signatures {
    let block = source
        .split_once("extern \"C\" {")
        .expect("an extern \"C\" block")
        .1;
    let block = &block[..block.find("\n}").expect("the end of the extern block")];
    let code: String = block
        .lines()
        .filter(|line| !line.trim_start().starts_with("//"))
        .collect::<Vec<_>>()
        .join(" ");
    let mut signatures = Signatures::new();
    for declaration in code.split(';').filter(|d| !d.trim().is_empty()) {
        let declaration = declaration
            .trim()
            .strip_prefix("pub fn ")
            .unwrap_or_else(|| panic!("not a `pub fn` declaration: {declaration:?}"));
        let (name, rest) = declaration.split_once('(').expect("a parameter list");
        let (parameters, result) = rest.rsplit_once(')').expect("a closing parenthesis");
        let parameters: Vec<String> = parameters
            .split(',')
            .map(|p| p.split_whitespace().collect::<Vec<_>>().join(" "))
            .filter(|p| !p.is_empty())
            .collect();
        let result = match result.trim().strip_prefix("->") {
            Some(result) => result.trim().to_string(),
            None => "()".to_string(),
        };
        signatures.insert(
            name.to_string(),
            format!("{name}({}) -> {result}", parameters.join(", ")),
        );
    }
    signatures
}

#[test]
fn every_function_of_the_header_is_declared_exactly_and_nothing_else() {
    let header = std::fs::read_to_string(HEADER).expect("the header the build used");
    let expected = header_signatures(&header);
    assert_eq!(expected.len(), 12, "the header's functions: {expected:#?}");
    assert_eq!(binding_signatures(BINDINGS), expected);
}

#[test]
fn the_version_constants_are_the_headers() {
    let header = std::fs::read_to_string(HEADER).expect("the header the build used");
    let define = |name: &str| -> String {
        header
            .lines()
            .find_map(|line| line.strip_prefix(&format!("#define {name} ")))
            .unwrap_or_else(|| panic!("no #define {name}"))
            .trim()
            .to_string()
    };
    assert_eq!(
        define("VLAUTH_VERSION_MAJOR"),
        vlauth_sys::VLAUTH_VERSION_MAJOR.to_string()
    );
    assert_eq!(
        define("VLAUTH_VERSION_MINOR"),
        vlauth_sys::VLAUTH_VERSION_MINOR.to_string()
    );
    assert_eq!(
        define("VLAUTH_VERSION_PATCH"),
        vlauth_sys::VLAUTH_VERSION_PATCH.to_string()
    );
    assert_eq!(
        define("VLAUTH_VERSION_STRING"),
        format!("{:?}", vlauth_sys::VLAUTH_VERSION_STRING)
    );
    assert_eq!(
        define("VLAUTH_ABI_VERSION"),
        vlauth_sys::VLAUTH_ABI_VERSION.to_string()
    );
}

#[test]
fn the_parsers_see_a_changed_declaration() {
    // A wrong type, a renamed parameter and a missing function must each show.
    let header = "VLAUTH_API char *VLAUTH_CALL vlauth_extract_token(const char *text);\n\
                  VLAUTH_API int32_t VLAUTH_CALL vlauth_selftest(void);";
    let expected = header_signatures(header);
    for bindings in [
        "extern \"C\" {\n    pub fn vlauth_extract_token(text: *const c_char) -> *const c_char;\n    pub fn vlauth_selftest() -> i32;\n}",
        "extern \"C\" {\n    pub fn vlauth_extract_token(txt: *const c_char) -> *mut c_char;\n    pub fn vlauth_selftest() -> i32;\n}",
        "extern \"C\" {\n    pub fn vlauth_extract_token(text: *const c_char) -> *mut c_char;\n}",
    ] {
        assert_ne!(binding_signatures(bindings), expected, "{bindings}");
    }
    let same = "extern \"C\" {\n    /// docs\n    pub fn vlauth_extract_token(\n        text: *const c_char,\n    ) -> *mut c_char;\n    pub fn vlauth_selftest() -> i32;\n}";
    assert_eq!(binding_signatures(same), expected);
}
