// Every text the engine shows the user (in the card, through the host's showError), in the
// language of the browser's interface: escaped, since the engine is ASCII to travel in pages of
// any charset, and each glossed above it. Functions take the parts that vary (line numbers,
// names, counts), which stay in the text as they are; the callers join the parts of a message
// ("The script u.wmls cannot run: line 3: ...") with TEXTS.join.
export var TEXTS = {
  // "A: B", one message inside another.
  join: function (outer, inner) {
    return outer + '\uff1a' + inner;
  },

  // Compile errors. Line N: ...
  at_line: function (line, message) {
    return '\u7b2c ' + line + ' \u884c\uff1a' + message;
  },
  // ... at the end of the unit / ... near "token"
  at_end: function (message) {
    return message + '\uff08\u5728\u5355\u5143\u672b\u5c3e\uff09';
  },
  near: function (message, token) {
    return message + '\uff08\u5728 ' + token + ' \u9644\u8fd1\uff09';
  },
  // expected "X" (the words of the choices are the language's own and stay as they are)
  expected: function (words) {
    return (
      '\u6b64\u5904\u5e94\u4e3a' +
      words
        .map(function (w) {
          return '\u201c' + w + '\u201d';
        })
        .join('\u6216')
    );
  },
  // expected a name / a string / an expression
  expected_name: '\u6b64\u5904\u5e94\u4e3a\u540d\u79f0',
  expected_string: '\u6b64\u5904\u5e94\u4e3a\u5b57\u7b26\u4e32',
  expected_expression: '\u6b64\u5904\u5e94\u4e3a\u8868\u8fbe\u5f0f',
  // expected a variable after ++
  expected_variable_after: function (op) {
    return '\u201c' + op + '\u201d\u4e4b\u540e\u5e94\u4e3a\u53d8\u91cf';
  },
  // the unit has too many constants / no functions / more than 255 functions
  too_many_constants: '\u5355\u5143\u4e2d\u7684\u5e38\u91cf\u8fc7\u591a',
  no_functions: '\u5355\u5143\u4e2d\u6ca1\u6709\u51fd\u6570',
  too_many_functions: '\u5355\u5143\u4e2d\u7684\u51fd\u6570\u8d85\u8fc7 255 \u4e2a',
  // a function name is longer than 255 characters
  function_name_too_long: '\u51fd\u6570\u540d\u8d85\u8fc7 255 \u4e2a\u5b57\u7b26',
  // function NAME is declared twice / variable NAME is declared twice / the address name NAME ...
  function_declared_twice: function (name) {
    return '\u51fd\u6570 ' + name + ' \u91cd\u590d\u58f0\u660e';
  },
  variable_declared_twice: function (name) {
    return '\u53d8\u91cf ' + name + ' \u91cd\u590d\u58f0\u660e';
  },
  url_declared_twice: function (name) {
    return '\u5730\u5740\u540d ' + name + ' \u91cd\u590d\u58f0\u660e';
  },
  // a unit has at most one access pragma
  one_access_pragma:
    '\u4e00\u4e2a\u5355\u5143\u81f3\u591a\u53ea\u80fd\u6709\u4e00\u6761 access \u58f0\u660e',
  // a function has at most 255 variables; a function is too long
  too_many_variables:
    '\u4e00\u4e2a\u51fd\u6570\u81f3\u591a\u53ea\u80fd\u6709 255 \u4e2a\u53d8\u91cf',
  function_too_long: '\u51fd\u6570\u8fc7\u957f',
  // variable NAME is not declared / function NAME is not declared
  variable_not_declared: function (name) {
    return '\u53d8\u91cf ' + name + ' \u672a\u58f0\u660e';
  },
  function_not_declared: function (name) {
    return '\u51fd\u6570 ' + name + ' \u672a\u58f0\u660e';
  },
  // break outside a loop
  outside_loop: function (word) {
    return word + ' \u4e0d\u5728\u5faa\u73af\u4e4b\u5185';
  },
  // an expression / the code is too deeply nested
  expression_too_deep: '\u8868\u8fbe\u5f0f\u5d4c\u5957\u8fc7\u6df1',
  code_too_deep: '\u4ee3\u7801\u5d4c\u5957\u8fc7\u6df1',
  // integer literal too large / floating-point literal too large
  integer_too_large: '\u6574\u6570\u5b57\u9762\u91cf\u8fc7\u5927',
  float_too_large: '\u6d6e\u70b9\u6570\u5b57\u9762\u91cf\u8fc7\u5927',
  // function NAME takes N arguments / String.length takes N arguments
  function_takes: function (name, count) {
    return '\u51fd\u6570 ' + name + ' \u9700\u8981 ' + count + ' \u4e2a\u53c2\u6570';
  },
  library_takes: function (name, count) {
    return name + ' \u9700\u8981 ' + count + ' \u4e2a\u53c2\u6570';
  },
  // no "use url" names NAME
  no_use_url: function (name) {
    return '\u5730\u5740\u540d ' + name + ' \u6ca1\u6709\u7528\u201cuse url\u201d\u58f0\u660e';
  },
  // too many arguments
  too_many_arguments: '\u53c2\u6570\u8fc7\u591a',
  // Lang.nothing is not a library function
  not_library_function: function (name) {
    return name + ' \u4e0d\u662f\u5e93\u51fd\u6570';
  },
  // a comment / a string is not closed
  comment_not_closed: '\u6ce8\u91ca\u6ca1\u6709\u7ed3\u675f',
  string_not_closed: '\u5b57\u7b26\u4e32\u6ca1\u6709\u7ed3\u675f',
  // the unit is too long: more than N tokens
  too_many_tokens: function (count) {
    return '\u5355\u5143\u8fc7\u957f\uff1a\u8d85\u8fc7 ' + count + ' \u4e2a\u8bb0\u53f7';
  },
  // "class" is a reserved word
  reserved_word: function (word) {
    return '\u201c' + word + '\u201d\u662f\u4fdd\u7559\u5b57';
  },
  // unexpected character "@"
  unexpected_character: function (text) {
    return '\u610f\u5916\u7684\u5b57\u7b26 ' + text;
  },
  // malformed number "1x" / malformed octal number 09
  malformed_number: function (text) {
    return '\u6570\u5b57\u683c\u5f0f\u6709\u8bef ' + text;
  },
  malformed_octal: function (text) {
    return '\u516b\u8fdb\u5236\u6570\u683c\u5f0f\u6709\u8bef ' + text;
  },
  // a string is longer than N KiB
  string_too_long: function (kib) {
    return '\u5b57\u7b26\u4e32\u8d85\u8fc7 ' + kib + ' KiB';
  },
  // unknown escape sequence in a string
  unknown_escape: '\u5b57\u7b26\u4e32\u4e2d\u6709\u672a\u77e5\u7684\u8f6c\u4e49\u5e8f\u5217',
  // Bug in the compiler: WHAT (a fault of the engine itself; WHAT is for its developers)
  compiler_bug: function (what) {
    return '\u7f16\u8bd1\u5668\u5185\u90e8\u9519\u8bef\uff1a' + what;
  },

  // Verification of a compiled unit. The compiled unit is damaged: ...
  damaged: function (what) {
    return '\u7f16\u8bd1\u540e\u7684\u5355\u5143\u5df2\u635f\u574f\uff1a' + what;
  },
  // function N at OFFSET: ...
  in_function: function (index, offset, what) {
    return '\u51fd\u6570 ' + index + ' \u504f\u79fb ' + offset + '\uff1a' + what;
  },
  // The parts of a compiled unit the messages below name.
  part: {
    version: '\u7248\u672c\u53f7',
    code_size: '\u4ee3\u7801\u957f\u5ea6',
    constant_count: '\u5e38\u91cf\u4e2a\u6570',
    charset: '\u5b57\u7b26\u96c6',
    constant: '\u5e38\u91cf',
    string_constant: '\u5b57\u7b26\u4e32\u5e38\u91cf',
    pragma_count: '\u58f0\u660e\u4e2a\u6570',
    pragma: '\u58f0\u660e',
    access_pragma: 'access \u58f0\u660e',
    meta_pragma: 'meta \u58f0\u660e',
    function_count: '\u51fd\u6570\u4e2a\u6570',
    function_name_count: '\u51fd\u6570\u540d\u4e2a\u6570',
    function_name_table: '\u51fd\u6570\u540d\u8868',
    function_name: '\u51fd\u6570\u540d',
    function_header: '\u51fd\u6570\u5934',
    function_size: '\u51fd\u6570\u957f\u5ea6'
  },
  // function N (as a part of the unit)
  function_part: function (index) {
    return '\u51fd\u6570 ' + index;
  },
  // PART runs past the end / PART is not a valid number / PART does not name a string constant
  runs_past_end: function (part) {
    return part + '\u8d85\u51fa\u4e86\u5355\u5143\u672b\u5c3e';
  },
  not_a_number: function (part) {
    return part + '\u4e0d\u662f\u6709\u6548\u7684\u6570';
  },
  not_a_string_constant: function (part) {
    return part + '\u6307\u5411\u7684\u4e0d\u662f\u5b57\u7b26\u4e32\u5e38\u91cf';
  },
  // constant N is not a finite number / has the unknown type T
  constant_not_finite: function (index) {
    return '\u5e38\u91cf ' + index + ' \u4e0d\u662f\u6709\u9650\u7684\u6570';
  },
  constant_unknown_type: function (index, type) {
    return '\u5e38\u91cf ' + index + ' \u7684\u7c7b\u578b ' + type + ' \u672a\u77e5';
  },
  // string constant N is longer than K KiB / is not valid text in its character set
  constant_too_long: function (index, kib) {
    return '\u5b57\u7b26\u4e32\u5e38\u91cf ' + index + ' \u8d85\u8fc7 ' + kib + ' KiB';
  },
  constant_not_text: function (index) {
    return (
      '\u5b57\u7b26\u4e32\u5e38\u91cf ' +
      index +
      ' \u4e0d\u662f\u5176\u5b57\u7b26\u96c6\u4e2d\u7684\u6709\u6548\u6587\u672c'
    );
  },
  // the access pragma appears twice; pragma N has the unknown type T
  access_twice: 'access \u58f0\u660e\u51fa\u73b0\u4e86\u4e24\u6b21',
  pragma_unknown_type: function (index, type) {
    return '\u58f0\u660e ' + index + ' \u7684\u7c7b\u578b ' + type + ' \u672a\u77e5';
  },
  // the name NAME points past the last function; a function name is not an identifier; the
  // function name NAME appears twice
  name_past_last: function (name) {
    return '\u51fd\u6570\u540d ' + name + ' \u6307\u5411\u7684\u51fd\u6570\u4e0d\u5b58\u5728';
  },
  name_not_identifier: '\u51fd\u6570\u540d\u4e0d\u662f\u6807\u8bc6\u7b26',
  name_twice: function (name) {
    return '\u51fd\u6570\u540d ' + name + ' \u51fa\u73b0\u4e86\u4e24\u6b21';
  },
  // function N has more than 255 variables
  function_too_many_variables: function (index) {
    return '\u51fd\u6570 ' + index + ' \u7684\u53d8\u91cf\u8d85\u8fc7 255 \u4e2a';
  },
  // version V is not WMLScript 1.1 or 1.2
  bad_version: function (version) {
    return '\u7248\u672c ' + version + ' \u4e0d\u662f WMLScript 1.1 \u6216 1.2';
  },
  // its size field says N bytes but M follow
  size_mismatch: function (said, follow) {
    return (
      '\u957f\u5ea6\u5b57\u6bb5\u4e3a ' +
      said +
      ' \u5b57\u8282\uff0c\u5b9e\u9645\u5374\u6709 ' +
      follow +
      ' \u5b57\u8282'
    );
  },
  // bytes follow the last function
  bytes_after_functions:
    '\u6700\u540e\u4e00\u4e2a\u51fd\u6570\u4e4b\u540e\u8fd8\u6709\u591a\u4f59\u7684\u5b57\u8282',
  // the instruction runs past the function
  instruction_past_function: '\u6307\u4ee4\u8d85\u51fa\u4e86\u51fd\u6570\u672b\u5c3e',
  // variable N / constant N / function N does not exist; library function L.F does not exist
  no_variable: function (index) {
    return '\u53d8\u91cf ' + index + ' \u4e0d\u5b58\u5728';
  },
  no_constant: function (index) {
    return '\u5e38\u91cf ' + index + ' \u4e0d\u5b58\u5728';
  },
  no_function: function (index) {
    return '\u51fd\u6570 ' + index + ' \u4e0d\u5b58\u5728';
  },
  no_library_function: function (library, index) {
    return '\u5e93\u51fd\u6570 ' + library + '.' + index + ' \u4e0d\u5b58\u5728';
  },
  // unknown instruction N
  unknown_instruction: function (op) {
    return '\u672a\u77e5\u6307\u4ee4 ' + op;
  },
  // an external call needs a string address and name; an external call names no function
  external_needs_strings:
    '\u5916\u90e8\u8c03\u7528\u7684\u5730\u5740\u548c\u51fd\u6570\u540d\u5fc5\u987b\u662f\u5b57\u7b26\u4e32',
  external_names_no_function: '\u5916\u90e8\u8c03\u7528\u6ca1\u6709\u6307\u660e\u51fd\u6570',
  // a jump lands outside the function or inside an instruction
  jump_outside: '\u8df3\u8f6c\u843d\u5728\u51fd\u6570\u4e4b\u5916\u6216\u6307\u4ee4\u4e2d\u95f4',
  // a short-circuit operator is not followed by a conditional jump of its own
  short_circuit_alone:
    '\u77ed\u8def\u8fd0\u7b97\u7b26\u4e4b\u540e\u6ca1\u6709\u7d27\u8ddf\u53ea\u5c5e\u4e8e\u5b83\u7684\u6761\u4ef6\u8df3\u8f6c',
  // the operand stack holds A values here on one path and B on another
  depths_disagree: function (a, b) {
    return (
      '\u64cd\u4f5c\u6570\u6808\u5728\u6b64\u5904\u7684\u6df1\u5ea6\u968f\u8def\u5f84\u800c\u5f02\uff1a\u4e00\u6761\u8def\u5f84\u4e0a\u6709 ' +
      a +
      ' \u4e2a\u503c\uff0c\u53e6\u4e00\u6761\u4e0a\u6709 ' +
      b +
      ' \u4e2a'
    );
  },
  // NAME takes N values from an operand stack of D
  stack_underflow: function (name, taken, depth) {
    return (
      name +
      ' \u8981\u4ece\u64cd\u4f5c\u6570\u6808\u53d6 ' +
      taken +
      ' \u4e2a\u503c\uff0c\u6808\u4e2d\u5374\u53ea\u6709 ' +
      depth +
      ' \u4e2a'
    );
  },

  // Loading a unit. The script NAME could not be loaded (HTTP 404). / ...: it is larger than 1 MiB.
  not_loaded: function (name, status) {
    return (
      '\u811a\u672c ' +
      name +
      ' \u65e0\u6cd5\u8f7d\u5165' +
      (status ? '\uff08HTTP ' + status + '\uff09\u3002' : '\u3002')
    );
  },
  not_loaded_because: function (name, why) {
    return '\u811a\u672c ' + name + ' \u65e0\u6cd5\u8f7d\u5165\uff1a' + why + '\u3002';
  },
  // is larger than SIZE / did not arrive within N seconds
  larger_than: function (size) {
    return '\u5927\u5c0f\u8d85\u8fc7 ' + size;
  },
  too_slow: function (seconds) {
    return '\u8d85\u8fc7 ' + seconds + ' \u79d2\u4ecd\u672a\u6536\u5230';
  },
  // it arrived as TYPE, which is not a script
  not_a_script: function (type) {
    return '\u6536\u5230\u7684\u7c7b\u578b\u4e3a ' + type + '\uff0c\u4e0d\u662f\u811a\u672c';
  },
  // The script NAME cannot run: ...
  cannot_run: function (name, why) {
    return '\u811a\u672c ' + name + ' \u65e0\u6cd5\u8fd0\u884c\uff1a' + why;
  },

  // A call from WML. The call of NAME is malformed: ...
  malformed_call: function (name, why) {
    return '\u5bf9 ' + name + ' \u7684\u8c03\u7528\u683c\u5f0f\u6709\u8bef\uff1a' + why;
  },
  // a sign must stand before a number; the arguments must be literals; expected "," between
  // arguments
  sign_before_number: '\u6b63\u8d1f\u53f7\u4e4b\u540e\u5fc5\u987b\u662f\u6570\u5b57',
  literal_arguments: '\u53c2\u6570\u5fc5\u987b\u662f\u5b57\u9762\u91cf',
  comma_between_arguments: '\u53c2\u6570\u4e4b\u95f4\u5e94\u6709\u201c,\u201d',

  // Running. The script stopped: TEXT (Lang.abort)
  aborted: function (text) {
    return '\u811a\u672c\u5df2\u4e2d\u6b62\uff1a' + text;
  },
  // The text the script loaded from NAME is larger than 1 MiB; the script was stopped.
  loaded_text_stopped: function (name, why) {
    return (
      '\u811a\u672c\u4ece ' +
      name +
      ' \u8f7d\u5165\u7684\u6587\u672c' +
      why +
      '\uff0c\u811a\u672c\u5df2\u505c\u6b62\u3002'
    );
  },
  // The script calls itself too deeply.
  too_deep: '\u811a\u672c\u7684\u8c03\u7528\u5c42\u6b21\u8fc7\u6df1\u3002',
  // The script calls a unit at a bad address: URL
  bad_unit_address: function (url) {
    return '\u811a\u672c\u8c03\u7528\u7684\u5355\u5143\u5730\u5740\u6709\u8bef\uff1a' + url;
  },
  // The unit URL has no extern function NAME.
  no_extern: function (url, name) {
    return '\u5355\u5143 ' + url + ' \u4e2d\u6ca1\u6709\u5916\u90e8\u51fd\u6570 ' + name + '\u3002';
  },
  // The unit URL may not be called from CALLER.
  access_denied: function (url, caller) {
    return '\u5355\u5143 ' + url + ' \u4e0d\u5141\u8bb8\u4ece ' + caller + ' \u8c03\u7528\u3002';
  },
  // The function NAME takes N arguments, not M.
  wrong_arguments: function (name, wanted, given) {
    return (
      '\u51fd\u6570 ' +
      name +
      ' \u9700\u8981 ' +
      wanted +
      ' \u4e2a\u53c2\u6570\uff0c\u800c\u4e0d\u662f ' +
      given +
      ' \u4e2a\u3002'
    );
  },
  // The script ran too long and was stopped.
  ran_too_long:
    '\u811a\u672c\u8fd0\u884c\u65f6\u95f4\u8fc7\u957f\uff0c\u5df2\u88ab\u505c\u6b62\u3002',
  // The script used too much memory.
  too_much_memory:
    '\u811a\u672c\u5360\u7528\u7684\u5185\u5b58\u8fc7\u591a\uff0c\u5df2\u88ab\u505c\u6b62\u3002',
  // The script is damaged: its translation has an unknown instruction.
  bad_translation:
    '\u811a\u672c\u5df2\u635f\u574f\uff1a\u5176\u8f6c\u6362\u7ed3\u679c\u4e2d\u6709\u672a\u77e5\u6307\u4ee4\u3002',
  // WMLScript: internal error: ERROR (a fault of the engine itself)
  internal_error: function (error) {
    return 'WMLScript \u5185\u90e8\u9519\u8bef\uff1a' + error;
  }
};
