<?php
// Upload page. getFileInfo tells how many bytes of a file the store holds
// and under which name; attachFile appends the piece that came with the
// request to that file. Every request is logged as one JSON line.
const STORE = __DIR__ . '/store';
const LOG = __DIR__ . '/upload-log.jsonl';

// A stored name is one plain name: no folders, nothing that leaves the store.
function plain_name($name) {
  return is_string($name) && $name !== '' && $name !== '.' && $name !== '..' &&
         basename($name) === $name && strpbrk($name, "/\\<>\0") === false;
}

// A new upload never lands on a file already there: "a.bin", "a(1).bin", ...
function fresh_name($name) {
  $dot = strrpos($name, '.');
  $stem = $dot === false || $dot === 0 ? $name : substr($name, 0, $dot);
  $ext = $dot === false || $dot === 0 ? '' : substr($name, $dot);
  for ($n = $name, $i = 1; file_exists(STORE . '/' . $n); ++$i) $n = "$stem($i)$ext";
  return $n;
}

function held($name) {
  clearstatcache();
  return file_exists(STORE . '/' . $name) ? filesize(STORE . '/' . $name) : 0;
}

function tags(array $tags) {
  $text = '';
  foreach ($tags as $k => $v) $text .= "<$k>$v</$k>";
  return $text;
}

function fields() {
  $pairs = [];
  foreach ($_POST as $k => $v) $pairs[] = [(string)$k, is_string($v) ? $v : json_encode($v)];
  return $pairs;
}

if (!is_dir(STORE)) mkdir(STORE, 0700, true);
$action = $_POST['_action'] ?? '';
$folder = $_POST['_folder'] ?? '';
$entry = ['page' => 'upload', 'fields' => fields(), 'cookie' => $_SERVER['HTTP_COOKIE'] ?? ''];

if ($action === 'getFileInfo') {
  $given = $_POST['_newname'] ?? '';
  $name = $given !== '' ? $given : ($_POST['_filename'] ?? '');
  if (!plain_name($name)) {
    $answer = tags(['code' => '9001', 'error_msg' => 'bad name']);
  } else {
    if ($given === '') $name = fresh_name($name);
    $answer = tags(['code' => '0000', 'file_offset' => held($name), 'file_name' => $name, 'file_path' => $folder]);
    $entry['stored'] = $name;
    $entry['file_offset'] = (string)held($name);
  }
} elseif ($action === 'attachFile') {
  $delay = (int)($_GET['delay_ms'] ?? 0);
  if ($delay > 0) usleep(min($delay, 5000) * 1000);
  $name = $_POST['_filename'] ?? '';
  $file = $_FILES['_file'] ?? null;
  $entry['file_error'] = $file ? $file['error'] : -1;
  if (!plain_name($name)) {
    $answer = tags(['code' => '9001', 'error_msg' => 'bad name']);
  } elseif (!$file || $file['error'] !== UPLOAD_ERR_OK) {
    $answer = tags(['code' => '9002', 'error_msg' => 'no piece']);
  } else {
    $before = held($name);
    $piece = file_get_contents($file['tmp_name']);
    file_put_contents(STORE . '/' . $name, $piece, FILE_APPEND | LOCK_EX);
    $now = held($name);
    $size = (int)($_POST['_filesize'] ?? 0);
    $entry += ['stored' => $name, 'offset_before' => (string)$before, 'piece' => (string)strlen($piece),
               'file_offset' => (string)$now];
    $answer = tags([
      'code' => '0000', 'file_offset' => $now,
      'file_progress' => $size > 0 ? intdiv($now * 100, $size) : 100,
      'file_session' => 'php-' . md5($name), 'file_index' => '1',
      'file_origfilename' => $file['name'], 'file_savefilename' => $name, 'file_filesize' => $now,
      'file_folder' => $folder, 'file_clientpath' => $file['name'], 'file_savepath' => "$folder/$name",
    ]);
  }
} else {
  $answer = tags(['code' => '9000', 'error_msg' => 'unknown action']);
}
$entry['answer'] = $answer;
file_put_contents(LOG, json_encode($entry, JSON_UNESCAPED_SLASHES | JSON_UNESCAPED_UNICODE |
                  JSON_INVALID_UTF8_SUBSTITUTE) . "\n", FILE_APPEND | LOCK_EX);
echo $answer;
