#!/usr/bin/env perl
# Checks the links of the README and of the documentation pages: every
# relative link names a file or folder that exists, every #anchor a heading
# of its page (as GitHub makes anchors from headings), and a page of docs/
# links only to pages beside it, since the pages are installed on their own.
#   docs/check_links.pl PROJECT_DIR
use strict;
use warnings;
use File::Basename qw(dirname basename);
use File::Spec;

my $root = shift // '.';
my @files = ("$root/README.md", sort glob("$root/docs/*.md"));
my $failures = 0;
my %anchors_of;

sub fail { print "FAIL: $_[0]\n"; $failures++; }

# The text of a page without its code blocks and code spans, where brackets
# are no links.
sub prose {
    my ($file) = @_;
    open(my $in, '<', $file) or die "cannot read $file: $!";
    my ($text, $fenced) = ('', 0);
    while (my $line = <$in>) {
        if ($line =~ /^\s*```/) { $fenced = !$fenced; $text .= "\n"; next; }
        $line = "\n" if $fenced;
        $line =~ s/`[^`]*`/``/g;
        $text .= $line;
    }
    return $text;
}

# GitHub's anchors: the heading in lower case, without punctuation but
# hyphens and underscores, blanks made hyphens; a repeated one gets -1, -2...
sub anchors {
    my ($file) = @_;
    return $anchors_of{$file} if $anchors_of{$file};
    my (%anchors, %seen);
    for my $line (split /\n/, prose($file)) {
        next unless $line =~ /^#{1,6}\s+(.*?)\s*#*\s*$/;
        my $anchor = lc $1;
        $anchor =~ s/[^\w\- ]//g;
        $anchor =~ s/ /-/g;
        my $n = $seen{$anchor}++;
        $anchors{$n ? "$anchor-$n" : $anchor} = 1;
    }
    return $anchors_of{$file} = \%anchors;
}

my $links = 0;
for my $file (@files) {
    my $name = File::Spec->abs2rel($file, $root);
    my $text = prose($file);
    while ($text =~ /\]\(([^)\s]+)\)/g) {
        my $target = $1;
        next if $target =~ /^[a-z]+:/;  # a web address
        $links++;
        my ($path, $anchor) = split /#/, $target, 2;
        my $resolved = $path eq '' ? $file : File::Spec->catfile(dirname($file), $path);
        if (!-e $resolved) {
            fail("$name links to $target, which does not exist");
            next;
        }
        if ($name =~ m{^docs/} && $path ne '' && ($path =~ m{/} || $path !~ /\.md$/)) {
            fail("$name links to $target, outside the pages installed with it");
        }
        if (defined $anchor && !anchors($resolved)->{$anchor}) {
            fail("$name links to $target, but " . basename($resolved) . " has no heading of that anchor");
        }
    }
}
print "$links links checked in " . scalar(@files) . " files, $failures broken\n";
exit($failures ? 1 : 0);
