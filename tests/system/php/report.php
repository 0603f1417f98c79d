<?php
// Report page: every report's form fields, in the order they came, as one
// JSON line.
$pairs = [];
foreach ($_POST as $k => $v) $pairs[] = [(string)$k, is_string($v) ? $v : json_encode($v)];
$entry = ['page' => 'report', 'fields' => $pairs, 'cookie' => $_SERVER['HTTP_COOKIE'] ?? '',
          'agent' => $_SERVER['HTTP_USER_AGENT'] ?? ''];
file_put_contents(__DIR__ . '/reports.jsonl', json_encode($entry, JSON_UNESCAPED_SLASHES |
                  JSON_UNESCAPED_UNICODE | JSON_INVALID_UTF8_SUBSTITUTE) . "\n", FILE_APPEND | LOCK_EX);
echo 'OK';
