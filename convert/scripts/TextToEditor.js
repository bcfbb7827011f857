// TextToEditor: plain text into editor JSON. A text without line ends becomes an inline fragment
// (it merges into the paragraph at the caret); any other text becomes a document with one plain
// paragraph per line. No character is interpreted.

function paragraph(text) {
  return ["para", { level: 0 }, ["plain", text]];
}

export default function textToEditor(input) {
  var text = String(input);
  if (text.indexOf("\n") < 0 && text.indexOf("\r") < 0) {
    return JSON.stringify(["inline", paragraph(text)]);
  }
  var lines = text.replace(/\r\n/g, "\n").replace(/\r/g, "\n").split("\n");
  if (lines[lines.length - 1] === "") {
    lines.pop();
  }
  var doc = ["text"];
  for (var i = 0; i < lines.length; i++) {
    doc.push(paragraph(lines[i]));
  }
  return JSON.stringify(doc);
}
