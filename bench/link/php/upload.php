<?php
// The upload page of the benchmarks' nginx + PHP-FPM server. getFileInfo
// tells how many bytes of a file the store holds under the request's folder;
// attachFile appends the piece that came with the request. Pieces are copied
// from PHP's temporary file as a stream: a whole 128 MiB file in one request
// never sits in memory.
const STORE = __DIR__ . '/store';

function plain_name($name) {
  return is_string($name) && $name !== '' && $name !== '.' && $name !== '..' &&
         basename($name) === $name && strpbrk($name, "/\\<>\0") === false;
}

// "/a/b" -> "a/b"; null when a part is not a plain name.
function folder_path($folder) {
  $parts = array_values(array_filter(explode('/', (string)$folder), 'strlen'));
  foreach ($parts as $p) if (!plain_name($p)) return null;
  return implode('/', $parts);
}

function tags(array $tags) {
  $text = '';
  foreach ($tags as $k => $v) $text .= "<$k>$v</$k>";
  return $text;
}

function held($path) {
  clearstatcache();
  return file_exists($path) ? filesize($path) : 0;
}

$action = $_POST['_action'] ?? '';
$folder = $_POST['_folder'] ?? '';
$sub = folder_path($folder);
$name = $_POST['_newname'] ?? '';
if ($name === '') $name = $_POST['_filename'] ?? '';
if ($sub === null || !plain_name($name)) {
  echo tags(['code' => '9001', 'error_msg' => 'bad name']);
  return;
}
$dir = STORE . ($sub === '' ? '' : "/$sub");
if (!is_dir($dir)) mkdir($dir, 0700, true);
$path = "$dir/$name";

if ($action === 'getFileInfo') {
  echo tags(['code' => '0000', 'file_offset' => held($path), 'file_name' => $name, 'file_path' => $folder]);
} elseif ($action === 'attachFile') {
  $file = $_FILES['_file'] ?? null;
  if (!$file || $file['error'] !== UPLOAD_ERR_OK) {
    echo tags(['code' => '9002', 'error_msg' => 'no piece']);
    return;
  }
  $in = fopen($file['tmp_name'], 'rb');
  $out = fopen($path, 'ab');
  $copied = ($in && $out && flock($out, LOCK_EX)) ? stream_copy_to_stream($in, $out) : false;
  if ($out) fclose($out);
  if ($in) fclose($in);
  if ($copied !== $file['size']) {
    echo tags(['code' => '9003', 'error_msg' => 'piece not stored']);
    return;
  }
  $now = held($path);
  $size = (int)($_POST['_filesize'] ?? 0);
  echo tags([
    'code' => '0000', 'file_offset' => $now,
    'file_progress' => $size > 0 ? intdiv($now * 100, $size) : 100,
    'file_session' => 'php-' . md5($path), 'file_index' => '1',
    'file_origfilename' => $file['name'], 'file_savefilename' => $name, 'file_filesize' => $now,
    'file_folder' => $folder, 'file_clientpath' => $file['name'], 'file_savepath' => "$folder/$name",
  ]);
} else {
  echo tags(['code' => '9000', 'error_msg' => 'unknown action']);
}
